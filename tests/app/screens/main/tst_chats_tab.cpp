/*
 * Drives the main screen's chats tab against a dev server seeded by threeFriends(), checking that
 * rows follow the store's conversations, that swipe offsets stay in bounds and snap, and that the
 * swipe buttons and the long-press sheet send the read, pin, mute and hide calls. It also checks
 * how failures show: load errors become notices or a failure pane with a retry, never the empty
 * state. The helpers turn a row key into its model index and visual rect, so each mouse event goes
 * to the list's viewport at that row's position. Qt Test runs init() before each test, seeding the
 * server and signing in, and cleanup() after it. Tests that need another seed call stopAll() and
 * startWith() themselves before starting a new run.
 */
#include "main_harness.h"
#include "screens/chat/chat_screen.h"
#include "screens/main/conversation_delegate.h"
#include "support/settle.h"
#include "support/suite.h"
#include "widgets/bottom_sheet.h"
#include "widgets/empty_state.h"
#include "widgets/list/keyed_view_state.h"

#include <QLabel>
#include <QPushButton>

using namespace veyra;
using namespace veyra::test;
using namespace Qt::StringLiterals;

namespace {

// Keys read "convo:" plus the conversation type, ":" and the chat id. These are the private chats
// of u1 with u2 and with u3, and the group g1.
const QString kBenRow = u"convo:private:u1:u2"_s;
const QString kTeamRow = u"convo:group:g1"_s;
const QString kCatRow = u"convo:private:u1:u3"_s;

} // namespace

class ChatsTabTest : public MainScreenTestBase
{
    Q_OBJECT

    ConversationListView *list() const { return chats()->list(); }
    // rowOf() yields -1 for a key the rows do not hold, as the hide tests compare. Pass only keys
    // that are currently listed.
    QModelIndex indexOf(const QString &key) const
    {
        return chats()->rows()->index(chats()->rows()->rowOf(key));
    }
    // visualRect() is in viewport coordinates, which is why tap() and drag() send their events to
    // the viewport rather than to the list.
    QRect rectOf(const QString &key) const { return list()->visualRect(indexOf(key)); }
    const ConversationRow &rowOf(const QString &key) const
    {
        return chats()->rows()->rowAt(chats()->rows()->rowOf(key));
    }
    // The offset is looked up by key in the view state, not by row position. 0 means closed, and
    // the swipe tests below show -150 as fully open.
    double offsetOf(const QString &key) const { return list()->viewState()->swipeOffset(key); }
    void tap(const QPoint &point) const
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, point);
    }
    // A drag of the row by the mouse, in steps, then the release.
    void drag(const QString &key, int dx) const
    {
        QWidget *viewport = list()->viewport();
        const QPoint start = rectOf(key).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        // Integer steps of dx * i / steps: for dx = -100 the pointer passes -20, -40, -60, -80 and
        // -100, so the list sees a gradual drag rather than a jump.
        const int steps = 5;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(viewport, start + QPoint(dx * i / steps, 0));
        // Releasing at the last moved point ends the drag, and that is when the offset snaps open
        // or shut.
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(dx, 0));
    }
    // Opens the row's action sheet with a right click, as a long press does.
    BottomSheet *openSheet(const QString &key) const
    {
        QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, rectOf(key).center());
        // The sheet appears as an overlay after the click is handled, so this waits for it. On
        // timeout it returns nullptr, which makes the caller's QVERIFY(sheet) fail.
        if (!waitUntil([this] { return qobject_cast<BottomSheet *>(topOverlay()) != nullptr; }))
            return nullptr;
        return qobject_cast<BottomSheet *>(topOverlay());
    }
    // Gives one string per entry, in a fixed order: the entry's non-empty label texts joined by
    // '|'. A missing entry gives an empty string, so a mismatch shows which entry is absent.
    QStringList sheetEntries(BottomSheet *sheet) const
    {
        QStringList texts;
        for (const char *name : { "actionMarkRead", "actionPin", "actionMute", "actionHide" }) {
            QWidget *row = sheet->findChild<QWidget *>(QLatin1String(name));
            QStringList labels;
            if (row) {
                for (QLabel *label : row->findChildren<QLabel *>())
                    if (!label->text().isEmpty())
                        labels << label->text();
            }
            texts << labels.join(u'|');
        }
        return texts;
    }
    // Fails with the entry's object name as the message when the sheet has no such child.
    void choose(BottomSheet *sheet, const char *entry) const
    {
        QWidget *row = sheet->findChild<QWidget *>(QLatin1String(entry));
        QVERIFY2(row, entry);
        QTest::mouseClick(row, Qt::LeftButton);
    }

private Q_SLOTS:
    // Every test begins with Amy, Ben, Cat and their group as seeded by threeFriends().
    void init() { startWith(threeFriends()); }
    void cleanup() { stopAll(); }

    // The row order must match the order the store gives, with Ben's chat first and its one unread
    // message counted.
    void rowsShowTheStoresConversationsInItsOrder()
    {
        QVERIFY(signedIn(kAmy));
        QCOMPARE(chats()->rows()->keys(), (QStringList { kBenRow, kTeamRow, kCatRow }));
        QCOMPARE(rowOf(kBenRow).shownTitle(), u"Ben"_s);
        QCOMPARE(rowOf(kBenRow).preview, u"hi amy"_s);
        QCOMPARE(rowOf(kBenRow).unread, qint64(1));
        QCOMPARE(rowOf(kTeamRow).preview, u"team news"_s);
        QVERIFY(!rowOf(kTeamRow).time.isEmpty());
        QVERIFY(!chats()->isEmptyShown());
    }

    // A chat opened by the click that brings the window forward after the start asks for its
    // newest page once; a later return to the foreground asks again for what came meanwhile.
    void openingAChatAsksForItsNewestPageOnce()
    {
        QVERIFY(signedIn(kAmy));
        // Counts history GETs for g1 that carry no "before" query, meaning requests for the newest
        // page rather than for an older one.
        const auto newestPages = [this] {
            int count = 0;
            for (const devserver::DevRequest &request : server().requests()) {
                count += request.method == "GET" && request.path == u"/veyra/api/chat/history"_s
                    && request.queryValue(u"chat_id"_s) == u"g1"_s
                    && !request.queryValue(u"before"_s);
            }
            return count;
        };
        // Going inactive before the tap and resuming after it mimics the click that brings the
        // window forward. The chat must not fetch its newest page a second time because of that
        // resume.
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::inactive);
        tap(rectOf(kTeamRow).center());
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        QVERIFY(m_run->waitForPage<ChatScreen>());
        auto *chat = m_run->currentAs<ChatScreen>();
        QVERIFY(waitUntil([chat] { return !chat->chat().isLoading(); }));
        QVERIFY(settle());
        QCOMPARE(chat->chat().messages().size(), 1);
        // One message and exactly one newest-page request, despite the resume that came right
        // after the tap.
        QCOMPARE(newestPages(), 1);

        // A later inactive-then-resumed cycle must ask once more, taking the count from 1 to 2.
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::inactive);
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        QVERIFY(waitUntil([&] { return newestPages() == 2; }));
    }

    void anAccountWithoutConversationsShowsTheEmptyState()
    {
        stopAll();
        // A seed with Amy alone and no conversations. storeSignIn() keeps her credentials, so the
        // run opens the main screen without the login form.
        startWith(devserver::StateBuilder().user(u"u1"_s, u"amy"_s, u"amy-pass-1"_s));
        install().storeSignIn(kAmy);
        newRun().start();
        QVERIFY(m_run->waitForPage<MainScreen>());
        QVERIFY(settle());
        QVERIFY(chats()->isEmptyShown());
        VEYRA_CHILD(empty, EmptyState, chats(), u"chatsEmpty"_s);
        QCOMPARE(empty->text(), u"暂无消息"_s);
    }

    // The offset is clamped to [-150, 0]. On release it snaps open to -150 only when it is past
    // half, that is below -75, and otherwise closes to 0. So -80 opens, -75 exactly closes, a
    // rightward 40 stays at 0, and -120 then +50 sums to -70, which closes.
    void swipeOffsetsStayWithinTheirBoundsAndSnap_data()
    {
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<double>("whileDragging");
        QTest::addColumn<double>("released");
        QTest::newRow("past the end") << QList<double> { -200 } << -150.0 << -150.0;
        QTest::newRow("below half") << QList<double> { -80 } << -80.0 << -150.0;
        QTest::newRow("exactly half") << QList<double> { -75 } << -75.0 << 0.0;
        QTest::newRow("short") << QList<double> { -60 } << -60.0 << 0.0;
        QTest::newRow("right of closed") << QList<double> { 40 } << 0.0 << 0.0;
        QTest::newRow("open, then back") << QList<double> { -120, 50 } << -70.0 << 0.0;
    }
    void swipeOffsetsStayWithinTheirBoundsAndSnap()
    {
        QFETCH(QList<double>, moves);
        QVERIFY(signedIn(kAmy));
        // Each dragRow() adds its delta to the current offset, which is why the two moves of the
        // last case end at -70.
        for (double move : moves)
            list()->dragRow(kTeamRow, move);
        QTEST(offsetOf(kTeamRow), "whileDragging");
        list()->endDrag(kTeamRow);
        QTEST(offsetOf(kTeamRow), "released");
        // Dragging one row must leave every other row's offset at 0.
        QCOMPARE(offsetOf(kBenRow), 0.0);
    }

    void aDraggedRowOpensAndATapOnItOnlyClosesIt()
    {
        QVERIFY(signedIn(kAmy));
        // A -100 drag by mouse ends past half, so it releases fully open at -150.
        drag(kTeamRow, -100);
        QCOMPARE(offsetOf(kTeamRow), -150.0);
        // The offset goes with the row's key when the list reorders.
        QVERIFY(rectOf(kTeamRow).isValid());
        // While the row is open, a tap on it closes it and opens nothing, so the navigator still
        // holds the single main page.
        tap(rectOf(kTeamRow).topLeft() + QPoint(60, 10));
        QCOMPARE(offsetOf(kTeamRow), 0.0);
        QVERIFY(settle());
        QCOMPARE(m_run->app().navigator()->pages().size(), 1);
        // Closed, the same tap opens the chat.
        tap(rectOf(kTeamRow).topLeft() + QPoint(120, 10));
        QTRY_COMPARE(pageName(), u"Chat"_s);
    }

    void theSwipeButtonsMarkReadAndHide()
    {
        QVERIFY(signedIn(kAmy));
        // -120 snaps open, exposing the buttons whose geometry ConversationDelegate derives from
        // the row rect.
        drag(kBenRow, -120);
        tap(ConversationDelegate::markReadButton(rectOf(kBenRow)).center().toPoint());
        // Pressing a swipe button also closes the row.
        QCOMPARE(offsetOf(kBenRow), 0.0);
        QTRY_COMPARE(noticeText(), u"已标为已读"_s);
        QCOMPARE(rowOf(kBenRow).unread, qint64(0));
        QCOMPARE(countOf(u"POST /api/chat/read"_s), 1);

        drag(kCatRow, -120);
        tap(ConversationDelegate::hideButton(rectOf(kCatRow)).center().toPoint());
        QTRY_COMPARE(noticeText(), u"已不显示该聊天"_s);
        // Hiding removes the row from the model at once. The DELETE body carries the chat id
        // u1:u3.
        QCOMPARE(chats()->rows()->rowOf(kCatRow), -1);
        const auto hide = firstRequest(u"DELETE /api/chat/history"_s);
        QVERIFY(hide);
        QVERIFY(hide->body.contains("u1:u3"));
    }

    void aRefusedHideShowsTheServersText()
    {
        QVERIFY(signedIn(kAmy));
        // Only the next history call is refused, with a 403 whose detail text must reach the
        // notice as it stands.
        server().answerNext(
            1, 403, R"({"detail":"不能隐藏"})", "application/json", u"/veyra/api/chat/history"_s);
        const int loads = countOf(u"GET /api/chat/conversations"_s);
        drag(kCatRow, -120);
        tap(ConversationDelegate::hideButton(rectOf(kCatRow)).center().toPoint());
        QTRY_COMPARE(noticeText(), u"不能隐藏"_s);
        QVERIFY(settle());
        // A refused hide reloads nothing and leaves the row listed.
        QCOMPARE(countOf(u"GET /api/chat/conversations"_s), loads);
        QVERIFY(chats()->rows()->rowOf(kCatRow) >= 0);
    }

    void theActionSheetOffersFourEntriesAndEachMakesItsCall()
    {
        QVERIFY(signedIn(kAmy));
        BottomSheet *sheet = openSheet(kTeamRow);
        QVERIFY(sheet);
        // The four entries in fixed order: mark read, pin, mute, hide. The titles change with the
        // pinned and muted state, as the later sheets show.
        QCOMPARE(sheetEntries(sheet),
            (QStringList { u"标为已读"_s, u"置顶该聊天"_s, u"消息免打扰"_s, u"不显示该聊天"_s }));
        choose(sheet, "actionPin");
        // Pinning puts a header row at index 0.
        QTRY_VERIFY(chats()->rows()->rowOf(u"pinned-header"_s) == 0);
        auto pin = firstRequest(u"POST /api/chat/pin"_s);
        QVERIFY(pin);
        QVERIFY(pin->body.contains("\"is_pinned\":true"));
        // Pinned rows start folded under the header.
        QCOMPARE(chats()->rows()->rowOf(kTeamRow), -1);
        QCOMPARE(chats()->rows()->rowAt(0).headerText(), u"1个置顶聊天"_s);
        tap(list()->visualRect(chats()->rows()->index(0)).center());
        QVERIFY(chats()->pinnedExpanded());
        QCOMPARE(chats()->rows()->rowOf(kTeamRow), 1);

        sheet = openSheet(kTeamRow);
        QVERIFY(sheet);
        // Now pinned, the second entry offers to unpin.
        QCOMPARE(sheetEntries(sheet),
            (QStringList {
                u"标为已读"_s, u"取消置顶该聊天"_s, u"消息免打扰"_s, u"不显示该聊天"_s }));
        choose(sheet, "actionMute");
        QTRY_VERIFY(rowOf(kTeamRow).muted);
        auto mute = firstRequest(u"POST /api/chat/mute"_s);
        QVERIFY(mute);
        QVERIFY(mute->body.contains("\"is_muted\":true"));

        sheet = openSheet(kTeamRow);
        QVERIFY(sheet);
        // Once muted, the third entry offers to unmute.
        QCOMPARE(sheetEntries(sheet).at(2), u"取消消息免打扰"_s);
        choose(sheet, "actionMarkRead");
        QTRY_COMPARE(noticeText(), u"已标为已读"_s);
        QCOMPARE(countOf(u"POST /api/chat/read"_s), 1);

        sheet = openSheet(kTeamRow);
        QVERIFY(sheet);
        choose(sheet, "actionHide");
        QTRY_COMPARE(noticeText(), u"已不显示该聊天"_s);
        // Hiding the only pinned chat removes the header too, as no pinned rows remain to fold
        // under it.
        QCOMPARE(chats()->rows()->rowOf(kTeamRow), -1);
        QCOMPARE(chats()->rows()->rowOf(u"pinned-header"_s), -1);
    }

    void theAvatarOpensTheProfile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("page");
        QTest::newRow("group") << kTeamRow << u"GroupProfile"_s;
        QTest::newRow("private") << kBenRow << u"UserProfile"_s;
    }
    void theAvatarOpensTheProfile()
    {
        QFETCH(QString, key);
        QFETCH(QString, page);
        QVERIFY(signedIn(kAmy));
        const QRect row = rectOf(key);
        // 30 pixels from the row's left edge, at mid-height, hits the avatar. A group opens its
        // group profile and a private chat opens the user's profile.
        tap(QPoint(row.left() + 30, row.center().y()));
        QTRY_COMPARE(pageName(), page);
    }

    // A list that failed to load is not an empty list: its notice shows, not "暂无消息".
    void aFailedLoadShowsNoEmptyState()
    {
        stopAll();
        startWith(devserver::StateBuilder().user(u"u1"_s, u"amy"_s, u"amy-pass-1"_s));
        install().storeSignIn(kAmy);
        newRun().start();
        QVERIFY(m_run->waitForPage<MainScreen>());
        QVERIFY(settle());
        QVERIFY(chats()->isEmptyShown());
        // Only the next list load fails. The second refresh at 294 is answered normally and brings
        // the empty state back, since the account still holds no conversations.
        server().answerNext(1, 500, "{}", "application/json", u"/veyra/api/chat/conversations"_s);
        await(m_run->state().conversations().refreshConversations());
        QTRY_COMPARE(noticeText(), u"会话列表加载失败，服务器拒绝了请求（500）"_s);
        QVERIFY(!chats()->isEmptyShown());
        QVERIFY(chats()->isFailureShown());
        await(m_run->state().conversations().refreshConversations());
        QVERIFY(chats()->isEmptyShown());
    }

    // However the first list is refused, the main screen says so where the list would be, in
    // words that blame the network only when no answer came, and offers to ask again; once the
    // cause is gone, the retry shows the list.
    void aRefusedFirstListShowsItsFailureWithARetry_data()
    {
        QTest::addColumn<QByteArray>("refusal");
        QTest::addColumn<QString>("text");
        QTest::newRow("larger than the program takes")
            << QByteArray("oversized") << u"会话列表加载失败，服务器的回应过大"_s;
        QTest::newRow("not JSON") << QByteArray("not JSON")
                                  << u"会话列表加载失败，服务器的回应无法识别"_s;
        QTest::newRow("server error")
            << QByteArray("500") << u"会话列表加载失败，服务器拒绝了请求（500）"_s;
        QTest::newRow("no answer")
            << QByteArray("no answer") << u"会话列表加载失败，请检查网络后重试"_s;
    }
    void aRefusedFirstListShowsItsFailureWithARetry()
    {
        QFETCH(QByteArray, refusal);
        QFETCH(QString, text);
        const QString list = u"/veyra/api/chat/conversations"_s;
        // Every load of the start is refused, however many it makes.
        constexpr int kLoads = 100;
        if (refusal == "oversized")
            server().overstateNext(kLoads, ApiService::kAnswerLimit + 1, list);
        else if (refusal == "not JSON")
            server().answerNext(kLoads, 200, "<html>busy</html>", "text/html", list);
        else if (refusal == "no answer")
            // A redirect to another origin is never followed: the load ends without an answer.
            server().redirectNext(kLoads, list, "https://127.0.0.1:1/veyra/api/chat/conversations");
        else
            server().answerNext(kLoads, 500, "{}", "application/json", list);
        install().storeSignIn(kAmy);
        newRun().start();
        QVERIFY(m_run->waitForPage<MainScreen>());
        QVERIFY(settle());
        QVERIFY(chats()->isFailureShown());
        QVERIFY(!chats()->isEmptyShown());
        VEYRA_CHILD(failure, QLabel, chats(), u"chatsFailureText"_s);
        QCOMPARE(failure->text(), text);

        // Once normal answers return, the retry button reloads the list and the failure pane goes
        // away.
        server().answerNormally(list);
        VEYRA_CHILD(retry, QPushButton, chats(), u"chatsRetry"_s);
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE(chats()->rows()->keys(), (QStringList { kBenRow, kTeamRow, kCatRow }));
        QVERIFY(!chats()->isFailureShown());
    }

    // Others decide how many groups the user is in: a list longer than the program takes keeps
    // its newest rows, as the server lists them, rather than failing whole.
    void aListOverTheEntryBoundKeepsItsNewestRows()
    {
        QVERIFY(signedIn(kAmy));
        const qsizetype bound = ApiService::kMaxConversations;
        const QDateTime newest = QDateTime::currentDateTimeUtc();
        QByteArray list = "[";
        // The loop runs to i <= bound, building bound + 1 groups, g0 to g<bound>. Each is sixty
        // seconds older than the one before, so g0 is the newest and g<bound> the oldest.
        for (qsizetype i = 0; i <= bound; ++i) {
            const QString time = newest.addSecs(-60 * i).toString(Qt::ISODateWithMs);
            list += (i == 0 ? "" : ",")
                + uR"({"chat_id":"g%1","type":"group","title":"G%1","last_time":"%2","unread":0})"_s
                      .arg(i)
                      .arg(time)
                      .toUtf8();
        }
        list += "]";
        server().answerNext(1, 200, list, "application/json", u"/veyra/api/chat/conversations"_s);
        await(m_run->state().conversations().refreshConversations());
        // Going past the bound is no error. The rows keep the first bound entries as listed and
        // drop only g<bound>.
        QVERIFY(!m_run->state().conversations().error());
        const QStringList keys = chats()->rows()->keys();
        QCOMPARE(keys.size(), bound);
        QCOMPARE(keys.first(), u"convo:group:g0"_s);
        QCOMPARE(keys.last(), u"convo:group:g%1"_s.arg(bound - 1));
        QVERIFY(chats()->rows()->rowOf(u"convo:group:g%1"_s.arg(bound)) < 0);
    }

    void eachDistinctListErrorIsNoticedOnce()
    {
        QVERIFY(signedIn(kAmy));
        AppState &state = m_run->state();
        const QString failed = u"会话列表加载失败，服务器拒绝了请求（500）"_s;
        // Refuses exactly one list load with a 500 and waits for that refresh to end.
        const auto failOnce = [&] {
            server().answerNext(
                1, 500, "{}", "application/json", u"/veyra/api/chat/conversations"_s);
            await(state.conversations().refreshConversations());
        };
        failOnce();
        QTRY_COMPARE(noticeText(), failed);
        hideNotice();
        // The same error a second time raises no notice, even though the first notice was hidden.
        failOnce();
        QVERIFY(settle());
        QCOMPARE(noticeText(), QString());
        // The rows loaded before stay.
        QCOMPARE(chats()->rows()->rowCount(), 3);
        // A successful refresh in between clears the remembered error, so the same failure is
        // noticed again.
        await(state.conversations().refreshConversations());
        failOnce();
        QTRY_COMPARE(noticeText(), failed);
    }
};

VEYRA_TEST_MAIN(ChatsTabTest)
#include "tst_chats_tab.moc"
