/*
 * Drives the admin console's media and insight screens end to end against a development server
 * seeded with 25 private pictures and one group picture. Each test checks what the screen shows
 * and the exact requests it sends. Every test gets a fresh fixture and install from init. It opens
 * its screen through open, which signs in the seeded superadmin, starts a shell and pushes a
 * route, and it reads results through row, lastQuery and the server's request log. Failures are
 * forced with answerNext just before the action they should hit, and cleanup lets pending requests
 * settle before the shell and fixture go.
 */
#include "../shell_harness.h"
#include "../test_context.h"
#include "devserver/state_builder.h"
#include "screens/admin/admin_insights_screen.h"
#include "screens/admin/admin_media_delete_screen.h"
#include "screens/admin/admin_media_screen.h"
#include "screens/admin/admin_media_traces_screen.h"
#include "screens/admin/console_row.h"
#include "screens/main/main_screen.h"
#include "screens/routes.h"
#include "screens/screen_context.h"
#include "support/child.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "theme/theme.h"
#include "theme/theme_data.h"
#include "widgets/chip_row.h"
#include "widgets/controls/chip_scroller.h"
#include "widgets/empty_state.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/notice_host.h"
#include "widgets/search_field.h"
#include "widgets/wrapped_line_field.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>

using namespace veyra;
using namespace veyra::test;

namespace {

// Must match the first user given to the builder, whose seed entry toolsState turns into a
// superadmin.
constexpr SeedAccount kConsoleRoot { "u1", "root", "root-pass-1" };
constexpr int kPictures = 25;

// Zero-pads to two digits: 3 gives /media/p03.jpg and 24 gives /media/p24.jpg.
QString pictureUrl(int i)
{
    return QStringLiteral("/media/p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
}

// 25 pictures in a private chat, one minute apart; the fourth is shown in a group too, between
// two lines of text.
devserver::DevState toolsState()
{
    devserver::StateBuilder builder;
    builder.user("u1", "root", "root-pass-1", "Root")
        .user("u2", "ann", "ann-pass-1", "Ann")
        .user("u3", "bob", "bob-pass-1", "Bob")
        .privateChat("p1", "u2", "u3")
        .group("g1", "Team", { "u2", "u3" });
    // Senders alternate, with u3 (Bob) at even indexes, so index 3 is Ann's; the empty text is
    // what later turns each message into a picture.
    for (int i = 0; i < kPictures; ++i)
        builder.message("p1", i % 2 ? "u2" : "u3", QString());
    // Only the middle group message is empty, so the group holds one picture between Ann's two
    // text lines.
    builder.message("g1", "u2", "look").message("g1", "u3", QString()).message("g1", "u2", "nice");
    Json seed = builder.seed();
    // The first user added, root, gets the role the console needs.
    seed["users"][0]["role"] = "superadmin";
    const QDateTime start(QDate(2025, 3, 1), QTime(8, 0), QTimeZone::utc());
    for (Json &chat : seed["chats"]) {
        // Group times start at minute 100 (09:40 UTC), later than every private message (08:00 to
        // 08:24), so the group's picture is the newest item and heads the list.
        int minute = chat["id"] == "g1" ? 100 : 0;
        for (Json &message : chat["messages"]) {
            message["created_at"]
                = start.addSecs(60 * minute++).toString(Qt::ISODate).toStdString();
            // Every message without text becomes a 2048-byte image, which the list reads as 2.0
            // KB.
            if (!message.contains("content") || message["content"] == "") {
                message["content_type"] = "image";
                message["content"] = "";
                message["file_size"] = 2048;
            }
        }
    }
    // chats[0] is the private chat, declared first; its message i gets picture i.
    for (int i = 0; i < kPictures; ++i)
        seed["chats"][0]["messages"][i]["media_url"] = pictureUrl(i).toStdString();
    // The group's picture reuses p03, so that address has two references.
    seed["chats"][1]["messages"][1]["media_url"] = pictureUrl(3).toStdString();
    // The 30-day retention is what the batch archive result reports.
    seed["console"] = Json { { "config", Json::object() }, { "media_retention_days", 30 } };
    return devserver::DevState::fromSeed(seed);
}

} // namespace

class AdminToolsTest : public AppStateTestBase
{
    Q_OBJECT

private Q_SLOTS:
    // Each test starts from the unchanged seed and a new install, so one test's archives cannot
    // reach another.
    void init()
    {
        m_fixture = std::make_unique<DevServerFixture>(toolsState());
        m_install = std::make_unique<Install>();
    }
    void cleanup()
    {
        // A request still on its way would leave its task suspended for ever.
        if (m_fixture)
            m_fixture->settle();
        m_run.reset();
        stopFixture();
    }

    void browsePicturesAcrossPagesAndCategories()
    {
        auto *page = open<AdminMediaScreen>(Route::AdminMedia, { { "isVideo", false } });
        QVERIFY(page);
        PaintedListView *list = listOf(page);
        // A full first page ends in the "more" row.
        QVERIFY(waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 21; }));
        QCOMPARE(row(list, 0).title, QStringLiteral("p03.jpg")); // the group's, newest
        QCOMPARE(row(list, 20).title, QStringLiteral("加载更多"));
        // lastQuery("/images") matches only paths ending in /api/admin/images, so trace requests
        // never count here.
        QCOMPARE(lastQuery("/images"), QStringLiteral("type=all&limit=20&offset=0"));

        // The more row is a painted part of the list, clicked by its geometry rather than as a
        // widget.
        QVERIFY(clickPart(list, 20, ConsoleRowDelegate::kMorePart));
        // The 25 private pictures plus the group's one make 26 items; once the list is exhausted
        // no more row follows, so there are 26 rows in all.
        QVERIFY(waitUntil([&] { return list->model()->rowCount() == kPictures + 1; }));
        QCOMPARE(lastQuery("/images"), QStringLiteral("type=all&limit=20&offset=20"));
        QVERIFY(!row(list, kPictures).more);

        VEYRA_CHILD(search, SearchField, page, QStringLiteral("mediaSearch"));
        // The padding is trimmed before the query, giving q=p03.
        search->setText(QStringLiteral("  p03 "));
        Q_EMIT search->submitted(search->text());
        // The private p03 and the group's p03.
        QVERIFY(waitUntil([&] { return list->model()->rowCount() == 2; }));
        QCOMPARE(lastQuery("/images"), QStringLiteral("q=p03&type=all&limit=20&offset=0"));

        VEYRA_CHILD(chips, ChipScroller, page, QStringLiteral("mediaCategories"));
        // Counted after the search, so only the chip clicks below can add to it.
        const int before = countOf(QStringLiteral("GET /api/admin/images"));
        // Chip 2 is the group category, as the type=group query shows.
        chips->chip(2)->click();
        QVERIFY(waitUntil([&] { return list->model()->rowCount() == 1; }));
        QCOMPARE(lastQuery("/images"), QStringLiteral("q=p03&type=group&limit=20&offset=0"));
        // Bob sent the group's empty message at minute 101, which is 09:41 UTC, and 2048 bytes
        // read as 2.0 KB.
        QCOMPARE(row(list, 0).lines.first().spans.first().text,
            QStringLiteral("群聊 · Bob · 2025-03-01T09:41:00.000Z · 2.0 KB"));
        // The chosen chip again asks nothing.
        chips->chip(2)->click();
        QVERIFY(m_fixture->settle());
        // Two clicks on the same chip, one request.
        QCOMPARE(countOf(QStringLiteral("GET /api/admin/images")), before + 1);
        QCOMPARE(page->category(), QStringLiteral("group"));
    }

    void aPictureLeadsToWhereItIsUsed()
    {
        auto *page = open<AdminMediaScreen>(Route::AdminMedia, { { "isVideo", false } });
        QVERIFY(page);
        PaintedListView *list = listOf(page);
        QVERIFY(waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 21; }));
        // Row 0 is the group's p03; its trace part opens the traces screen for that address.
        QVERIFY(clickPart(list, 0, QStringLiteral("trace")));
        QVERIFY(m_run->waitForPage<AdminMediaTracesScreen>());
        auto *traces = m_run->currentAs<AdminMediaTracesScreen>();
        PaintedListView *rows = listOf(traces);
        QVERIFY(waitUntil([&] { return rows->isVisible(); }));
        QStringList shown;
        // Each row is flattened to its title, plus its tag in angle brackets when it has one.
        for (int i = 0; i < rows->model()->rowCount(); ++i) {
            const ConsoleRow r = row(rows, i);
            shown << r.title + (r.tag.isEmpty() ? QString() : QStringLiteral(" <%1>").arg(r.tag));
        }
        // Both references appear, each framed by its neighbours. In the private chat p03 is index
        // 3, Ann's, shown with indexes 1 to 5 around it. The group has only one message on either
        // side. The tag marks the message that carries the picture.
        QCOMPARE(shown,
            QStringList({ "媒体：/media/p03.jpg", "消息 · Ann / Bob", "Ann", "Bob", "Ann <目标>",
                "Bob", "Ann", "消息 · Team", "Ann", "Bob <目标>", "Ann" }));
        // The media row's first line reports the two references.
        QCOMPARE(row(rows, 0).lines.first().spans.first().text, QStringLiteral("引用次数：2"));
        // Although opened from the group row, the query is by address alone.
        QCOMPARE(lastQuery("/images/traces"), QStringLiteral("media_url=/media/p03.jpg"));
    }

    void tracesOpenedEmptyAskForAnAddress()
    {
        auto *page = open<AdminMediaTracesScreen>(
            Route::AdminMediaTraces, { { "initialMediaUrl", "  " } });
        QVERIFY(page);
        VEYRA_CHILD(empty, EmptyState, page, QStringLiteral("adminEmptyState"));
        QVERIFY(waitUntil([&] { return empty->isVisible(); }));
        VEYRA_CHILD(query, QPushButton, page, QStringLiteral("traceQueryButton"));
        QTest::mouseClick(query, Qt::LeftButton);
        // Querying without an address raises a notice instead of a request.
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("请输入媒体 URL"); }));
        QCOMPARE(countOf(QStringLiteral("GET /api/admin/images/traces")), 0);

        // A refused query shows the error view; a good one replaces it.
        server().answerNext(1, 500, R"({"detail":"索引不可用"})", "application/json",
            "/veyra/api/admin/images/traces");
        // An address copied with its line's end: the break comes in as a space, which the query
        // trims, and Return queries.
        VEYRA_CHILD(address, WrappedLineField, page, QStringLiteral("traceUrl"));
        // Selecting all lets the paste replace whatever the field holds.
        address->setFocus();
        address->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("/media/none.jpg\r\n"));
        QTest::keyClick(address, Qt::Key_V, Qt::ControlModifier);
        // The CRLF arrived as one trailing space.
        QCOMPARE(address->text(), QStringLiteral("/media/none.jpg "));
        // Return submits the query, and the 500 armed above answers it.
        QTest::keyClick(address, Qt::Key_Return);
        VEYRA_CHILD(error, QLabel, page, QStringLiteral("adminErrorText"));
        QVERIFY(waitUntil([&] { return error->isVisible(); }));
        // The trailing space is gone from the query.
        QCOMPARE(lastQuery("/images/traces"), QStringLiteral("media_url=/media/none.jpg"));
        QCOMPARE(error->text(), QStringLiteral("索引不可用"));
        // The retry is answered normally; none.jpg has no references, so the empty view comes back
        // with its no-result text.
        QTest::mouseClick(
            page->findChild<QPushButton *>(QStringLiteral("adminRetryButton")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return empty->isVisible() && !page->isLoading(); }));
        QCOMPARE(empty->text(), QStringLiteral("未找到该媒体的引用记录"));
    }

    void archiveOnePictureAfterConfirming()
    {
        auto *page = open<AdminMediaScreen>(Route::AdminMedia, { { "isVideo", false } });
        QVERIFY(page);
        PaintedListView *list = listOf(page);
        QVERIFY(waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 21; }));
        // Row 1 is the newest private picture, p24.jpg, because the group's p03 sits above it.
        const QString second = row(list, 1).title;
        // Loads so far, so the reload after archiving can be counted.
        const int loads = countOf(QStringLiteral("GET /api/admin/images"));
        // Archiving asks for confirmation before any request goes out.
        QVERIFY(clickPart(list, 1, QStringLiteral("archive")));
        QPushButton *confirm = shownButton("confirmButton");
        QVERIFY(confirm);
        QCOMPARE(confirm->text(), QStringLiteral("确认归档"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shownLabel("adminResultRow0") != nullptr; }));
        // One item handled and one message hidden, since p24 is used only in the private chat.
        QCOMPARE(shownLabel("adminResultRow0")->text(), QStringLiteral("处理数量：1"));
        QCOMPARE(shownLabel("adminResultRow2")->text(), QStringLiteral("隐藏消息：1"));
        const auto archived = firstRequest(QStringLiteral("POST /api/admin/media/delete"));
        QVERIFY(archived);
        // The body carries the address rebuilt from the row title.
        QCOMPARE(QString::fromUtf8(archived->body),
            QStringLiteral(R"({"media_urls":["/media/%1"]})").arg(second));
        // The list loads its first page again, without the archived picture.
        QVERIFY(waitUntil([&] {
            // Waits for exactly one reload, for the archiving mark to clear and for row 1 to stop
            // being the archived picture.
            return countOf(QStringLiteral("GET /api/admin/images")) == loads + 1
                && !page->isArchiving(QStringLiteral("/media/") + second)
                && row(list, 1).title != second;
        }));
        // Closes the result dialog before the next archive opens its own.
        QTest::mouseClick(shownButton("closeButton"), Qt::LeftButton);

        // A refusal shows the failure dialog, and the item can be archived again.
        server().answerNext(1, 500, R"({"detail":"证据目录不可写"})", "application/json",
            "/veyra/api/admin/media/delete");
        // Row 0 is now the group's p03; this archive is the one request the armed 500 answers.
        QVERIFY(clickPart(list, 0, QStringLiteral("archive")));
        QTest::mouseClick(shownButton("confirmButton"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shownLabel("failureText") != nullptr; }));
        QCOMPARE(shownLabel("failureText")->text(), QStringLiteral("证据目录不可写"));
        // The row's last action, its archive, is enabled again after the failure.
        QVERIFY(row(list, 0).actions.last().enabled);
        QTest::mouseClick(shownButton("closeButton"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !shownLabel("failureText"); }));
    }

    void archiveABatch()
    {
        auto *page = open<AdminMediaDeleteScreen>(Route::AdminMediaDelete, {});
        QVERIFY(page);
        VEYRA_CHILD(input, QPlainTextEdit, page, QStringLiteral("archiveInput"));
        VEYRA_CHILD(submit, QPushButton, page, QStringLiteral("archiveButton"));
        // Only separators and whitespace, which leave no address.
        input->setPlainText(QStringLiteral(" ,\r\n"));
        QTest::mouseClick(submit, Qt::LeftButton);
        VEYRA_CHILD(failure, QLabel, page, QStringLiteral("adminFailureText"));
        QVERIFY(waitUntil([&] { return failure->isVisible(); }));
        QCOMPARE(failure->text(), QStringLiteral("请输入至少一个媒体 URL"));
        QCOMPARE(countOf(QStringLiteral("POST /api/admin/media/delete")), 0);
        // It stands in a card at the top of the outcome, as high as what it says, where the
        // result's card stands.
        VEYRA_CHILD(failureCard, QFrame, page, QStringLiteral("adminFailureCard"));
        QVERIFY(failureCard->isAncestorOf(failure));
        QCOMPARE(failureCard->property(VeyTheme::kRoleProperty).toString(),
            VeyTheme::roleName(VeyRole::Card));
        // The card sits at the top of its parent and takes the height its text needs at its width.
        QCOMPARE(failureCard->y(), 0);
        QCOMPARE(failureCard->height(), failureCard->heightForWidth(failureCard->width()));

        // Commas and line breaks both separate, and blank lines are dropped. The repeated p01 is
        // sent once, so three addresses go out in first-seen order.
        input->setPlainText(pictureUrl(1) + ", " + pictureUrl(2) + "\r\n\r\n" + pictureUrl(1)
            + "\n/media/gone.jpg");
        QTest::mouseClick(submit, Qt::LeftButton);
        QLabel *retention = nullptr;
        QVERIFY(waitUntil([&] {
            retention = page->findChild<QLabel *>(QStringLiteral("adminResultRow4"));
            // Waits for the retention row and for the submission to end.
            return retention && retention->isVisible() && !page->isSubmitting();
        }));
        QCOMPARE(retention->text(), QStringLiteral("保留策略：归档文件保留 30 天"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("adminResultRow1"))->text(),
            QStringLiteral("归档文件：2"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("adminResultError0"))->text(),
            QStringLiteral("· 未找到媒体: /media/gone.jpg"));
        const auto sent = firstRequest(QStringLiteral("POST /api/admin/media/delete"));
        QVERIFY(sent);
        QCOMPARE(QString::fromUtf8(sent->body),
            QStringLiteral(
                R"({"media_urls":["/media/p01.jpg","/media/p02.jpg","/media/gone.jpg"]})"));
        // The input stays for another try.
        QVERIFY(input->toPlainText().contains(pictureUrl(2)));

        // An empty 503 body leaves only the status for the message.
        server().answerNext(1, 503, "", "text/plain", "/veyra/api/admin/media/delete");
        QTest::mouseClick(submit, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return failure->isVisible() && !page->isSubmitting(); }));
        QCOMPARE(failure->text(), QStringLiteral("归档失败（HTTP 503）"));
        // The earlier result is hidden once the failure shows.
        QVERIFY(!retention->isVisible());
    }

    void sendAnInsightEventAndReadItsReceipt()
    {
        auto *page = open<AdminInsightsScreen>(Route::AdminInsights, {});
        QVERIFY(page);
        // Every random draw yields 0.5, so the event id ends in 7fffff.
        FixedRandom random({ 0.5 });
        page->setRandomSource(&random);
        VEYRA_CHILD(signal, QComboBox, page, QStringLiteral("insightSignal"));
        VEYRA_CHILD(text, QPlainTextEdit, page, QStringLiteral("insightText"));
        VEYRA_CHILD(count, QLineEdit, page, QStringLiteral("insightCount"));
        VEYRA_CHILD(submit, QPushButton, page, QStringLiteral("insightSubmit"));
        QCOMPARE(signal->currentData().toString(), QStringLiteral("unmatched_symptom"));
        text->setPlainText(QStringLiteral("  头疼三天 发烧 "));
        // Both fields are trimmed: the count becomes 3 and the text loses its outer spaces.
        count->setText(QStringLiteral(" 3 "));
        QTest::mouseClick(submit, Qt::LeftButton);
        QLabel *accepted = nullptr;
        QVERIFY(waitUntil([&] {
            accepted = page->findChild<QLabel *>(QStringLiteral("adminResultRow0"));
            return accepted && accepted->isVisible();
        }));
        QCOMPARE(accepted->text(), QStringLiteral("accepted（接收）：1"));
        VEYRA_CHILD(footnote, QLabel, page, QStringLiteral("adminResultFootnote"));
        // An id is evt_, then 18 hex digits from the clock (the first five are zero here), then
        // six from the random source.
        QVERIFY(QRegularExpression(QStringLiteral("^eventId：evt_0{5}[0-9a-f]{13}7fffff$"))
                    .match(footnote->text())
                    .hasMatch());

        const auto sent = firstRequest(QStringLiteral("POST /api/insights"));
        QVERIFY(sent);
        const Json body = Json::parse(sent->body.toStdString());
        // protocol must be the first key of the body.
        QCOMPARE(body.begin().key(), std::string("protocol"));
        QCOMPARE(body.value("protocol", ""), "qlinsight/1");
        const Json &event = body.at("events").at(0);
        // The receipt footnote shows the same id the request carried.
        QCOMPARE(QStringLiteral("eventId：") + QString::fromStdString(event.value("eventId", "")),
            footnote->text());
        QCOMPARE(event.value("count", 0), 3);
        QCOMPARE(event.value("textRedacted", ""), "头疼三天 发烧");
        // The hash of the trimmed text, fixed for this input.
        QCOMPARE(event.value("textHash", ""), "166b0473b0ffa15b");
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                    .match(QString::fromStdString(event.value("at", "")))
                    .hasMatch());

        // A refusal hides the receipt and sends nothing.
        count->setText(QStringLiteral("0"));
        QTest::mouseClick(submit, Qt::LeftButton);
        VEYRA_CHILD(failure, QLabel, page, QStringLiteral("adminFailureText"));
        QVERIFY(waitUntil([&] { return failure->isVisible(); }));
        QCOMPARE(failure->text(), QStringLiteral("count 必须是 1-10000 的整数"));
        QVERIFY(!accepted->isVisible());
        // Still only the first event has gone out.
        QCOMPARE(countOf(QStringLiteral("POST /api/insights")), 1);

        // "abandoned" goes without a text.
        signal->setCurrentIndex(3);
        text->clear();
        count->setText(QStringLiteral("1"));
        // The failure view's retry submits the form again.
        QTest::mouseClick(
            page->findChild<QPushButton *>(QStringLiteral("adminFailureRetry")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return countOf(QStringLiteral("POST /api/insights")) == 2; }));
        QVERIFY(waitUntil([&] {
            accepted = page->findChild<QLabel *>(QStringLiteral("adminResultRow0"));
            return accepted && accepted->isVisible();
        }));
        const Json second
            = Json::parse(server().requests().constLast().body.toStdString()).at("events").at(0);
        QCOMPARE(second.value("signal", ""), "abandoned");
        QVERIFY(!second.contains("textRedacted") && !second.contains("textHash"));
    }

    void eventIdsFollowTheClockAndTheRandomSource()
    {
        // A fixed clock at 08:00:00.123 UTC fixes the 18-digit time part.
        FakeClock clock(QDateTime(QDate(2025, 3, 1), QTime(8, 0, 0, 123), QTimeZone::utc()));
        TestContext context;
        context.program.clock = &clock;
        // Built on a bare context outside any shell; only _newEventId is exercised.
        AdminInsightsScreen page(context.context());
        // Two draws, one for each id.
        FixedRandom random({ 0.0, 0.999999999 });
        page.setRandomSource(&random);
        // 0.0 gives a random part of 000000. 0.999999999 gives fffffe, which fits the draw scaled
        // by 0xffffff and truncated rather than rounded. The time part is equal in both ids
        // because the clock does not move.
        QCOMPARE(page._newEventId(), QStringLiteral("evt_0000062f434f4e8078000000"));
        QCOMPARE(page._newEventId(), QStringLiteral("evt_0000062f434f4e8078fffffe"));
    }

    // Pictures of the four pages in both themes for a person to look at, when
    // VEYRA_SCREEN_SHOTS names a folder.
    void picturesOfThePages()
    {
        // Without the variable the test skips, so ordinary runs write no files.
        const QString folder = qEnvironmentVariable("VEYRA_SCREEN_SHOTS");
        if (folder.isEmpty())
            QSKIP("VEYRA_SCREEN_SHOTS is not set");
        QVERIFY(open<AdminMediaScreen>(Route::AdminMedia, { { "isVideo", false } }));
        // Settles the server, then grabs the whole app once per theme as name-light.png and
        // name-dark.png. It ends in light so the next page starts there.
        const auto save = [&](const QString &name) {
            QVERIFY(m_fixture->settle());
            for (const Brightness mode : { Brightness::Light, Brightness::Dark }) {
                m_run->state().display().setThemeMode(mode);
                QVERIFY(settle());
                const QString suffix = mode == Brightness::Dark ? "-dark" : "-light";
                QVERIFY(m_run->app().grab().save(folder + "/" + name + suffix + ".png"));
            }
            m_run->state().display().setThemeMode(Brightness::Light);
        };
        save("admin-media");
        pushPage(m_run->app().screenContext(), Route::AdminMediaTraces,
            { { "initialMediaUrl", pictureUrl(3) } });
        QVERIFY(m_run->waitForPage<AdminMediaTracesScreen>());
        save("admin-media-traces");
        pushPage(m_run->app().screenContext(), Route::AdminMediaDelete);
        QVERIFY(m_run->waitForPage<AdminMediaDeleteScreen>());
        auto *archive = m_run->currentAs<AdminMediaDeleteScreen>();
        archive->findChild<QPlainTextEdit *>(QStringLiteral("archiveInput"))
            ->setPlainText(pictureUrl(1) + "\n/media/gone.jpg");
        archive->_submit();
        // The result must be in place before the grab.
        QVERIFY(waitUntil([&] { return !archive->isSubmitting(); }));
        save("admin-media-delete");
        pushPage(m_run->app().screenContext(), Route::AdminInsights);
        QVERIFY(m_run->waitForPage<AdminInsightsScreen>());
        auto *insights = m_run->currentAs<AdminInsightsScreen>();
        insights->findChild<QPlainTextEdit *>(QStringLiteral("insightText"))
            ->setPlainText(QStringLiteral("头疼三天"));
        // Waits only for the receipt's first row to exist.
        insights->_submit();
        QVERIFY(waitUntil(
            [&] { return insights->findChild<QLabel *>(QStringLiteral("adminResultRow0")); }));
        save("admin-insights");
    }

private:
    // Every call signs in the seeded superadmin and starts a new shell, replacing any earlier one.
    // It returns null if the main screen or the target page never becomes current.
    template<typename Page> Page *open(Route route, const QVariantMap &arguments)
    {
        install().storeSignIn(kConsoleRoot);
        m_run = std::make_unique<ShellRun>(install());
        m_run->start();
        if (!m_run->waitForPage<MainScreen>())
            return nullptr;
        pushPage(m_run->app().screenContext(), route, arguments);
        if (!m_run->waitForPage<Page>())
            return nullptr;
        return m_run->currentAs<Page>();
    }

    static PaintedListView *listOf(QWidget *page)
    {
        // Every admin screen names its list adminList.
        return page->findChild<PaintedListView *>(QStringLiteral("adminList"));
    }

    static ConsoleRow row(PaintedListView *view, int index)
    {
        // Unpacks the painted row data stored under RowRole.
        return view->model()->index(index, 0).data(KeyedListModel::RowRole).value<ConsoleRow>();
    }

    // The query of the newest request whose path ends so.
    QString lastQuery(const char *pathEnd) const
    {
        // Keeps overwriting as it walks the log, so the last matching request wins, and it returns
        // an empty string when none matched. Logged paths may carry a prefix before /api/admin,
        // hence the endsWith test.
        QStringList query;
        for (const auto &request : m_fixture->server().requests()) {
            if (!request.path.endsWith(QLatin1String("/api/admin") + QLatin1String(pathEnd)))
                continue;
            query.clear();
            for (const auto &[key, value] : request.query)
                query << key + QLatin1Char('=') + value;
        }
        return query.join(QLatin1Char('&'));
    }

    bool clickPart(PaintedListView *view, int index, const QString &partId)
    {
        // Lays the row out with the delegate's own geometry, whose part rectangles are relative to
        // the row, and clicks the part's centre in viewport coordinates. Returns false when the
        // row has no such part.
        const QModelIndex at = view->model()->index(index, 0);
        const QRect rect = view->visualRect(at);
        const RowGeometry &laid = view->delegate()->geometry(at, rect.width(), view);
        for (const RowPart &part : laid.parts) {
            if (part.id == partId) {
                QTest::mouseClick(
                    view->viewport(), Qt::LeftButton, {}, rect.topLeft() + part.rect.center());
                return true;
            }
        }
        return false;
    }

    QPushButton *shownButton(const char *name)
    {
        // Polls until a matching button is visible. When several share the name, such as those of
        // earlier dialogs, the last visible one wins. Null if none shows in time.
        QPushButton *found = nullptr;
        waitUntil([&] {
            found = nullptr;
            for (auto *button : m_run->app().findChildren<QPushButton *>(QLatin1String(name))) {
                if (button->isVisible())
                    found = button;
            }
            return found != nullptr;
        });
        return found;
    }

    QLabel *shownLabel(const char *name)
    {
        // Unlike shownButton this does not wait: it gives the first visible label, or null.
        for (auto *label : m_run->app().findChildren<QLabel *>(QLatin1String(name))) {
            if (label->isVisible())
                return label;
        }
        return nullptr;
    }

    QString noticeText() const
    {
        NoticeHost *notices = NoticeHost::of(m_run->currentPage());
        // Empty when the page has no notice host or nothing is showing.
        return notices && notices->isShowingNotice() ? notices->noticeText() : QString();
    }

    // Empty until open runs; each call replaces it.
    std::unique_ptr<ShellRun> m_run;
};

VEYRA_TEST_MAIN(AdminToolsTest)
#include "tst_admin_tools.moc"
