/*
 * Tests ChatSearchScreen, the search within one chat. Its static helpers are checked directly: the
 * search filters, the date label and the span the date picker offers. start() signs in, gives the
 * screen a fake clock so the debounce can be stepped exactly, pushes the screen for chat u1:u2 and
 * waits for the field to take focus. Typing, Enter, the filter chips and setRange send GET
 * /api/chat/search. shown(), rows() and isLoading() read the outcome back from the screen's
 * stacked body, message label and result list.
 */
#include "../groups/pane_run.h"
#include "screens/chat/chat_search_screen.h"
#include "screens/routes.h"
#include "screens/search/search_hit_list.h"
#include "services/api_service.h"
#include "support/child.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "widgets/chip_row.h"
#include "widgets/controls/chip_scroller.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/search_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace veyra;
using namespace veyra::test;

namespace {

// The key recorded requests are counted under; calls that hold or script answers name the server
// path with a /veyra prefix.
const QString kSearch = QStringLiteral("GET /api/chat/search");
const QString kChat = QStringLiteral("u1:u2");

// "hello" matches the first two messages and "example" only the third; the searches below depend
// on these counts.
devserver::DevState smallState()
{
    return doraAndEli()
        .message(kChat, QStringLiteral("u2"), QStringLiteral("hello there"))
        .message(kChat, QStringLiteral("u1"), QStringLiteral("hello back"))
        .message(kChat, QStringLiteral("u2"), QStringLiteral("see https://example.com"))
        .build();
}

} // namespace

// Lets the optional range be used as a QTest data column.
Q_DECLARE_METATYPE(std::optional<veyra::DateRange>)

class ChatSearchTest : public PaneTestBase
{
    Q_OBJECT

private Q_SLOTS:
    // Each filter sets its type, or none for All. A range runs from midnight of its first day to
    // 23:59:59.000 of its last, with no offset. The label shows month and day without a year, so
    // 2023-12-31 to 2024-01-01 reads "12月31日 - 1月1日".
    void searchParameters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<std::optional<DateRange>>("range");
        QTest::addColumn<QString>("type"); // empty: none
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("label");
        const std::optional<DateRange> none;
        const DateRange march { QDate(2024, 3, 5), QDate(2024, 3, 9) };
        QTest::newRow("all") << int(ChatSearchScreen::Filter::All) << none << ""
                             << ""
                             << ""
                             << "日期";
        QTest::newRow("media") << int(ChatSearchScreen::Filter::Media) << none << "image_video"
                               << ""
                               << ""
                               << "日期";
        QTest::newRow("file") << int(ChatSearchScreen::Filter::File) << none << "file"
                              << ""
                              << ""
                              << "日期";
        QTest::newRow("link, March")
            << int(ChatSearchScreen::Filter::Link) << std::optional<DateRange>(march) << "link"
            << "2024-03-05T00:00:00.000"
            << "2024-03-09T23:59:59.000"
            << "3月5日 - 3月9日";
        QTest::newRow("one day across the year")
            << int(ChatSearchScreen::Filter::All)
            << std::optional<DateRange>(DateRange { QDate(2023, 12, 31), QDate(2024, 1, 1) }) << ""
            << "2023-12-31T00:00:00.000"
            << "2024-01-01T23:59:59.000"
            << "12月31日 - 1月1日";
    }
    void searchParameters()
    {
        QFETCH(int, filter);
        QFETCH(std::optional<DateRange>, range);
        QFETCH(QString, type);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, label);
        const MessageSearchFilters filters
            = ChatSearchScreen::filtersOf(kChat, ChatSearchScreen::Filter(filter), range);
        // filtersOf always sets the chat id and a limit of 50, whatever the filter.
        QCOMPARE(filters.chatId.value_or(QString()), kChat);
        QCOMPARE(filters.limit, 50);
        QCOMPARE(filters.type.value_or(QString()), type);
        QCOMPARE(filters.dateFrom.value_or(QString()), from);
        QCOMPARE(filters.dateTo.value_or(QString()), to);
        QCOMPARE(ChatSearchScreen::dateLabel(range), label);
    }

    void pickerOffersFiveYearsBackToToday()
    {
        // From 2026-03-14 the picker starts on 2021-01-01, the first day of the year five years
        // back, and ends on the given day.
        const DateRange days = ChatSearchScreen::selectableDays(QDate(2026, 3, 14));
        QCOMPARE(days.start, QDate(2021, 1, 1));
        QCOMPARE(days.end, QDate(2026, 3, 14));
    }

    // One character sends nothing even after a full debounce. After the second character nothing
    // goes at kDebounce less 1 ms, and the request leaves on the last millisecond.
    void typingOneCharacterSendsNothingThenSearchesAfterThePause()
    {
        start();
        QTest::keyClicks(m_field->editor(), QStringLiteral("h"));
        m_clock.advance(ChatSearchScreen::kDebounce);
        QVERIFY(settle());
        QCOMPARE(countOf(kSearch), 0);
        QCOMPARE(shown(), QString());
        QTest::keyClicks(m_field->editor(), QStringLiteral("e"));
        m_clock.advance(ChatSearchScreen::kDebounce - std::chrono::milliseconds(1));
        QVERIFY(settle());
        QCOMPARE(countOf(kSearch), 0);
        m_clock.advance(std::chrono::milliseconds(1));
        // "he" matches both hello messages, so two rows arrive.
        QVERIFY(waitUntil([this] { return rows().size() == 2; }));
        const auto request = firstRequest(kSearch);
        QCOMPARE(request->queryValue(QStringLiteral("q")), QStringLiteral("he"));
        QCOMPARE(request->queryValue(QStringLiteral("limit")), QStringLiteral("50"));
        QCOMPARE(request->queryValue(QStringLiteral("chat_id")), kChat);
        QVERIFY(!request->queryValue(QStringLiteral("type")));
        QVERIFY(rows().contains(QStringLiteral("hello there")));
        savePictures(QStringLiteral("chat-search-results"));

        // Back to one character: the hits go at once, without a request.
        QTest::keyClick(m_field->editor(), Qt::Key_Backspace);
        QCOMPARE(rows().size(), 0);
        QCOMPARE(shown(), QString());
        // Nothing typed: the body empties without a message.
        QTest::keyClick(m_field->editor(), Qt::Key_Backspace);
        m_clock.advance(ChatSearchScreen::kDebounce);
        QVERIFY(settle());
        QCOMPARE(countOf(kSearch), 1);
        QCOMPARE(shown(), QString());
    }

    void chipsSearchAtOnceEvenWithoutText()
    {
        start();
        // Chip 2 searches at once with an empty q. The server holds no file messages, so the
        // empty-result message follows and only chip 2 is checked.
        m_chips->chip(2)->click(); // 文件
        QVERIFY(waitUntil([this] { return countOf(kSearch) == 1; }));
        const auto request = firstRequest(kSearch);
        QCOMPARE(request->queryValue(QStringLiteral("q")), QString());
        QCOMPARE(request->queryValue(QStringLiteral("type")), QStringLiteral("file"));
        QVERIFY(waitUntil([this] { return shown() == QStringLiteral("没有找到相关消息"); }));
        QCOMPARE(m_chips->checkedIndexes(), QList<int> { 2 });
    }

    void oneCharacterWithEnterAsksForTwo()
    {
        start();
        m_field->setText(QStringLiteral("h"));
        // Enter with one character shows the two-character message and sends nothing.
        QTest::keyClick(m_field->editor(), Qt::Key_Return);
        QCOMPARE(shown(), QStringLiteral("搜索关键词至少 2 个字符"));
        QVERIFY(settle());
        QCOMPARE(countOf(kSearch), 0);
    }

    void dateRangeIsSentAndCanBeCleared()
    {
        start();
        // Setting a range searches immediately. Chip 4 shows the range label and is checked
        // together with chip 0.
        m_screen->setRange(DateRange { QDate(2026, 3, 5), QDate(2026, 3, 9) });
        QVERIFY(waitUntil([this] { return countOf(kSearch) == 1; }));
        auto request = firstRequest(kSearch);
        QCOMPARE(request->queryValue(QStringLiteral("date_from")),
            QStringLiteral("2026-03-05T00:00:00.000"));
        QCOMPARE(request->queryValue(QStringLiteral("date_to")),
            QStringLiteral("2026-03-09T23:59:59.000"));
        QCOMPARE(m_chips->chip(4)->text(), QStringLiteral("3月5日 - 3月9日"));
        QCOMPARE(m_chips->checkedIndexes(), (QList<int> { 0, 4 }));
        VEYRA_CHILD(clear, QToolButton, m_screen, QStringLiteral("chatSearchClearDates"));
        QVERIFY(clear->isVisible());
        QCOMPARE(clear->toolTip(), QStringLiteral("清除日期"));
        // Clearing hides the button and empties the range; with nothing typed and no filter, no
        // second request is sent.
        clear->click();
        QVERIFY(!m_screen->range());
        QVERIFY(!clear->isVisible());
        // Nothing typed and no filter left: no second request, no message.
        QVERIFY(settle());
        QCOMPARE(countOf(kSearch), 1);
        QCOMPARE(shown(), QString());
    }

    void theLaterSearchWins()
    {
        start();
        // The first search's answer is held. The second finishes with one row, and the late first
        // answer must not replace it.
        server().holdNext(1, QStringLiteral("/veyra/api/chat/search"));
        m_field->setText(QStringLiteral("hello"));
        QTest::keyClick(m_field->editor(), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return server().heldAnswers() == 1; }));
        m_field->setText(QStringLiteral("example"));
        QTest::keyClick(m_field->editor(), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return rows().size() == 1; }));
        server().releaseHeld();
        QVERIFY(m_fixture->settle());
        QVERIFY(settle());
        QCOMPARE(countOf(kSearch), 2);
        QCOMPARE(rows(), QStringList { QStringLiteral("see https://example.com") });
    }

    // Each row scripts one answer and the text and rows it should leave. A 500 shows the body's
    // detail when present, otherwise a generic failure. A 200 body that is not a list fails the
    // same way, and one that is not JSON shows the network-error prefix. In a list, a hit without
    // message gives an empty row, and an image gives its placeholder.
    void answersThatAreNotHits_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<QStringList>("hitRows");
        QTest::newRow("refused with a text") << 500 << QByteArray("{\"detail\":\"搜索暂不可用\"}")
                                             << "搜索暂不可用" << QStringList();
        QTest::newRow("refused without a text")
            << 500 << QByteArray() << "搜索失败" << QStringList();
        QTest::newRow("no list") << 200 << QByteArray("{\"a\":1}") << "搜索失败" << QStringList();
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "网络错误：" << QStringList();
        QTest::newRow("hit without message")
            << 200 << QByteArray("[{\"x\":1},{\"message\":{\"content_type\":\"image\"}}]")
            << QString() << QStringList { QString(), QStringLiteral("[图片]") };
    }
    void answersThatAreNotHits()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shownText);
        QFETCH(QStringList, hitRows);
        start();
        server().answerNext(
            1, status, body, "application/json", QStringLiteral("/veyra/api/chat/search"));
        m_field->setText(QStringLiteral("zz"));
        QTest::keyClick(m_field->editor(), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return countOf(kSearch) == 1; }));
        QVERIFY(waitUntil([&] { return !isLoading(); }));
        // Compared as a prefix, since the network-error text goes on with details; an empty
        // expected text accepts whatever is shown.
        QVERIFY2(shown().startsWith(shownText), qPrintable(shown()));
        QCOMPARE(rows(), hitRows);
    }

    void aHitClosesThePage()
    {
        start();
        m_field->setText(QStringLiteral("hello"));
        QTest::keyClick(m_field->editor(), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return rows().size() == 2; }));
        VEYRA_CHILD(list, PaintedListView, m_screen, QStringLiteral("chatSearchResults"));
        const QRect first = list->visualRect(list->model()->index(0, 0));
        // Clicks the centre of the first row; picking a hit leaves the search page.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
        QVERIFY(waitUntil([this] { return navigator()->currentPage() != m_screen; }));
    }

    // A hit keeps the lines of its message: the first two show, the second ending in "…" when
    // more follows; the list of the whole search draws the same rows.
    void aHitOfSeveralLinesShowsItsFirstTwo_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("secondStart");
        QTest::addColumn<bool>("cut");
        // Thirty-nine words "beta01" to "beta39" make a second line too long for the viewport, so
        // it is cut.
        QStringList betas;
        for (int i = 1; i <= 39; ++i)
            betas << QStringLiteral("beta%1").arg(i, 2, 10, QLatin1Char('0'));
        // The match is on the third line, so the second line ends in "…" because more follows.
        QTest::newRow("short lines") << "short one\nshort two\nshort three findme2"
                                     << "short one"
                                     << "short two…" << true;
        QTest::newRow("a long second line")
            << QStringLiteral("alpha line one\n%1\ngamma findme end").arg(betas.join(u' '))
            << "alpha line one"
            << "beta01 beta02 " << true;
        // "\r\n" counts as one break; with exactly two lines nothing is cut.
        QTest::newRow("two lines, Windows break") << "first line\r\nsecond findme"
                                                  << "first line"
                                                  << "second findme" << false;
        // A trailing break yields a single line.
        QTest::newRow("a break at the end") << "only findme\n"
                                            << "only findme" << QString() << false;
    }
    void aHitOfSeveralLinesShowsItsFirstTwo()
    {
        QFETCH(QString, content);
        QFETCH(QString, first);
        QFETCH(QString, secondStart);
        QFETCH(bool, cut);
        // Starts with one extra message holding the row's content, so "findme" returns exactly
        // that hit.
        start(doraAndEli().message(kChat, QStringLiteral("u2"), content).build());
        m_field->setText(QStringLiteral("findme"));
        QTest::keyClick(m_field->editor(), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return rows().size() == 1; }));
        VEYRA_CHILD(list, PaintedListView, m_screen, QStringLiteral("chatSearchResults"));
        auto *delegate = qobject_cast<SearchHitDelegate *>(list->delegate());
        QVERIFY(delegate);
        // Asks the delegate for the lines it would draw at the viewport's current width.
        const QStringList lines = delegate->titleLines(
            list->model()->index(0, 0), list->viewport()->width(), list->viewport());
        // One line is expected when secondStart is empty, otherwise two.
        QVERIFY2(lines.size() == (secondStart.isEmpty() ? 1 : 2), qPrintable(lines.join(u'|')));
        QCOMPARE(lines.first(), first);
        if (secondStart.isEmpty())
            return;
        QVERIFY2(lines.last().startsWith(secondStart), qPrintable(lines.last()));
        QCOMPARE(lines.last().endsWith(u'…'), cut);
        QVERIFY(!lines.last().contains(u'\n'));
    }

    // Tests of the static helpers never call start(), so there may be no run to stop.
    void cleanup()
    {
        if (m_run)
            stopRun();
    }

private:
    void start(devserver::DevState state = smallState())
    {
        QVERIFY(startSignedIn(std::move(state), kDora));
        server().recordRequests(true);
        TestContext &searching = changedContext();
        // The fake clock must be in the context before the screen is built, so its debounce timing
        // can be stepped.
        searching.program.clock = &m_clock;
        m_screen = new ChatSearchScreen(searching.context(),
            { { QStringLiteral("chatId"), kChat },
                { QStringLiteral("title"), QStringLiteral("Eli") } });
        const QCoro::Task<QVariant> unawaited = navigator()->push(m_screen);
        m_field = m_screen->findChild<SearchField *>(QStringLiteral("chatSearchField"));
        m_chips = m_screen->findChild<ChipScroller *>(QStringLiteral("chatSearchChips"));
        QVERIFY(m_field && m_chips);
        // Typing tests send keys to the editor, so they wait until it has focus.
        QVERIFY(waitUntil([this] { return m_screen->focusWidget() == m_field->editor(); }));
    }

    bool isLoading() const
    {
        // Index 1 of the body is taken as the loading view.
        auto *body = m_screen->findChild<QStackedWidget *>();
        return body && body->currentIndex() == 1;
    }
    // The message shown in place of the hits; empty when the list shows.
    QString shown() const
    {
        auto *body = m_screen->findChild<QStackedWidget *>();
        auto *message = m_screen->findChild<QLabel *>(QStringLiteral("chatSearchMessage"));
        // Returns the label's text only while it is the body's current widget.
        return body && body->currentWidget() == message ? message->text() : QString();
    }
    QStringList rows() const
    {
        auto *list = m_screen->findChild<PaintedListView *>(QStringLiteral("chatSearchResults"));
        QStringList titles;
        // The loop stops at once when the list is missing, giving an empty list of titles.
        for (int row = 0; list && row < list->model()->rowCount(); ++row)
            titles << list->model()->index(row, 0).data(Qt::DisplayRole).toString();
        return titles;
    }

    // Tests step this clock by hand to cross the debounce.
    FakeClock m_clock;
    ChatSearchScreen *m_screen = nullptr;
    SearchField *m_field = nullptr;
    ChipScroller *m_chips = nullptr;
};

VEYRA_TEST_MAIN(ChatSearchTest)
#include "tst_chat_search.moc"
