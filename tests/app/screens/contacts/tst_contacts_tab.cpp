/*
 * Drives the contacts tab end to end against a dev server seeded by contactsState. init starts a
 * fresh server that records requests, signs alice in, waits for the main screen and her
 * conversations, then pushes a ContactsTab on a page of its own and waits for its first load.
 * Tests act through widgets found by object name and read results from the tab's model, the shown
 * notice and the server's recorded requests. A second ApiService signed in as carol acts from the
 * other side. The tab's context uses a FakeClock, so the letter bubble's timing moves only when a
 * test advances it.
 */
#include "../shell_harness.h"
#include "../test_context.h"
#include "devserver/state_builder.h"
#include "screens/chat/chat_screen.h"
#include "screens/contacts/contact_list_model.h"
#include "screens/contacts/contacts_tab.h"
#include "screens/contacts/letter_bubble.h"
#include "screens/contacts/letter_rail.h"
#include "screens/contacts/search_result_row.h"
#include "screens/main/main_screen.h"
#include "screens/profile/new_friends_screen.h"
#include "services/network_access.h"
#include "services/server_bounds.h"
#include "support/child.h"
#include "support/settle.h"
#include "support/suite.h"
#include "theme/text_label.h"
#include "utils/err.h"
#include "widgets/character_limit.h"
#include "widgets/count_badge.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/notice_host.h"
#include "widgets/search_field.h"
#include "widgets/wrapped_line_field.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using namespace veyra;
using namespace veyra::test;
using namespace Qt::StringLiterals;
using veyra::devserver::DevRequest;

namespace {

// Alice's sign-in, matching user u1 in contactsState.
constexpr SeedAccount kMe { "u1", "alice", "alice-pass" };
// Twelve extra friends under A, enough to make the list scroll far enough for the jump to be seen.
constexpr int kFillers = 12;

// Alice, her friends Bob, zoe, 张三 and twelve "amy" fillers, strangers Carol (with a phone) and
// 张伟, and private chats with Bob and 张伟.
devserver::DevState contactsState()
{
    devserver::StateBuilder builder;
    builder.user(u"u1"_s, u"alice"_s, u"alice-pass"_s, u"Alice"_s)
        .user(u"u2"_s, u"bob"_s, u"bob-pass"_s, u"Bob"_s)
        .user(u"u3"_s, u"carol"_s, u"carol-pass"_s, u"Carol"_s)
        .user(u"u4"_s, u"weiz"_s, u"weiz-pass"_s, u"张伟"_s)
        .user(u"u5"_s, u"zoe"_s, u"zoe-pass"_s, u"zoe"_s)
        .user(u"u6"_s, u"zhang"_s, u"zhang-pass"_s, u"张三"_s)
        .friends(u"u1"_s, u"u2"_s)
        .friends(u"u1"_s, u"u5"_s)
        .friends(u"u1"_s, u"u6"_s)
        .privateChat(u"p12"_s, u"u1"_s, u"u2"_s)
        .privateChat(u"p14"_s, u"u1"_s, u"u4"_s)
        .message(u"p12"_s, u"u2"_s, u"hi"_s)
        .message(u"p14"_s, u"u4"_s, u"你好"_s);
    for (int i = 1; i <= kFillers; ++i) {
        const QString id = u"f%1"_s.arg(i);
        // Pads to two digits, amy01 to amy12, so the fillers sort in number order inside A, with
        // f1's amy01 first.
        builder.user(id, id, u"pass"_s, u"amy%1"_s.arg(i, 2, 10, QLatin1Char('0')));
        builder.friends(u"u1"_s, id);
    }
    Json seed = builder.seed();
    // Replaces the seed's profiles: Carol's number is the phone lookup's hit, and alice's own
    // number triggers the self refusal.
    seed["profiles"] = Json::array({ Json { { "user_id", "u3" }, { "phone", "13800000003" } },
        Json { { "user_id", "u1" }, { "phone", "13800000001" } } });
    return devserver::DevState::fromSeed(seed);
}

} // namespace

class ContactsTabTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test gets a fresh server, install and run. The recorded requests back countOf and
    // lastRequest.
    void init()
    {
        m_fixture = std::make_unique<DevServerFixture>(contactsState());
        m_fixture->server().recordRequests(true);
        m_install = std::make_unique<Install>();
        m_install->storeSignIn(kMe);
        m_run = std::make_unique<ShellRun>(*m_install);
        m_run->start();
        QVERIFY(m_run->waitForPage<MainScreen>());
        QVERIFY(waitUntil([this] { return !m_run->state().conversations().list().isEmpty(); }));

        // The main screen holds the tab as a pane; here a page of its own holds it.
        const ScreenContext context = ticking();
        auto *page = new QWidget;
        page->setObjectName(u"contactsHost"_s);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        m_tab = new ContactsTab(context, page);
        // The model tester is parented to the tab, so it checks every change the model makes and
        // goes away with the tab.
        new QAbstractItemModelTester(m_tab->listView()->model(),
            QAbstractItemModelTester::FailureReportingMode::QtTest, m_tab);
        layout->addWidget(m_tab);
        // The push task is kept in m_hostPage until cleanup.
        m_hostPage.emplace(m_run->app().navigator()->push(page));
        QVERIFY(waitUntil([this] { return m_tab->isLoaded(); }));
        QVERIFY(m_fixture->settle());
    }
    // The run goes first, taking its widgets and tabs with it. Only then are the test contexts
    // those tabs used dropped, followed by the page tasks, the install and finally the server.
    void cleanup()
    {
        // A request still on its way would leave its task suspended for ever.
        if (m_fixture)
            m_fixture->settle();
        m_run.reset();
        m_contexts.clear();
        m_morePages.clear();
        m_hostPage.reset();
        m_install.reset();
        m_fixture.reset();
    }

    void loadsTheGroupedListAndJumpsToALetter()
    {
        QCOMPARE(m_tab->friends().size(), kFillers + 3);
        VEYRA_CHILD(rail, LetterRail, m_tab, u"letterRail"_s);
        QCOMPARE(rail->letters(), (QStringList { u"A"_s, u"B"_s, u"Z"_s }));
        QVERIFY(rail->isVisible());
        // Row index of zoe. The row before it must be the Z header.
        const int zoe = rowOfFriend(u"u5"_s);
        QCOMPARE(m_tab->listModel()->rowAt(zoe - 1).label, u"Z"_s);

        // A press in the cell of Z: the bubble flashes Z and zoe's row heads the list, or the
        // list is as far down as it goes.
        QTest::mousePress(rail, Qt::LeftButton, {}, QPoint(rail->width() / 2, 8 + 2 * 16 + 8));
        QTest::mouseRelease(rail, Qt::LeftButton, {}, QPoint(rail->width() / 2, 8 + 2 * 16 + 8));
        VEYRA_CHILD(bubble, LetterBubble, m_tab, u"letterBubble"_s);
        QCOMPARE(bubble->letter(), u"Z"_s);
        QVERIFY(bubble->isVisible());
        PaintedListView *list = m_tab->listView();
        QScrollBar *bar = list->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QTRY_VERIFY(list->visualRect(m_tab->listModel()->index(zoe)).top() == 0
            || bar->value() == bar->maximum());

        // A second pick keeps the bubble up until 700 ms after it.
        m_clock.advance(std::chrono::milliseconds(500));
        QTest::mousePress(rail, Qt::LeftButton, {}, QPoint(rail->width() / 2, 1));
        QCOMPARE(bubble->letter(), u"A"_s);
        m_clock.advance(std::chrono::milliseconds(600));
        QVERIFY(bubble->isVisible());
        QCOMPARE(m_tab->bubbleLetter().value_or(QString()), u"A"_s);
        m_clock.advance(std::chrono::milliseconds(100));
        QVERIFY(!bubble->isVisible());
        QVERIFY(!m_tab->bubbleLetter());
        QTest::mouseRelease(rail, Qt::LeftButton, {}, QPoint(rail->width() / 2, 1));
        const int amy = rowOfFriend(u"f1"_s);
        QTRY_COMPARE(list->visualRect(m_tab->listModel()->index(amy)).top(), 0);
        // The letter's header lies just above the view.
        QCOMPARE(bar->value(), list->visualRect(m_tab->listModel()->index(amy - 1)).height());
    }

    // Searching and adding Carol must prefill the request message from alice's nickname. Both the
    // target id and that message must go in the request body.
    void searchByNameThenAcceptOnTheOtherAccount()
    {
        search(u"Carol"_s);
        VEYRA_CHILD(row, SearchResultRow, m_tab, u"searchResult0"_s);
        QCOMPARE(row->contact().id, u"u3"_s);
        QCOMPARE(row->button()->text(), u"添加好友"_s);
        QTest::mouseClick(row->button(), Qt::LeftButton);

        QWidget *dialog = overlay(u"promptDialog"_s);
        QVERIFY(dialog);
        VEYRA_CHILD(message, QPlainTextEdit, dialog, u"promptField0"_s);
        QCOMPARE(message->toPlainText(), u"我是Alice"_s);
        click(dialog, "confirmButton");
        QTRY_COMPARE(notice(), u"好友请求已发送给 Carol"_s);
        const std::optional<Json> body = lastBody("/veyra/api/friends/request");
        QVERIFY(body);
        QCOMPARE(body->value("target_user_id", ""), "u3");
        QCOMPARE(body->value("message", ""), "我是Alice");

        // Carol accepts: the push event reloads the tab and she is in the list.
        ApiService carol;
        // Carol signs in on her own ApiService, finds alice's single pending request and accepts
        // it, and the tab must then list her.
        const ApiResponse signedIn
            = await(carol.login(u"carol"_s, u"carol-pass"_s, false, Json::object()));
        QVERIFY(signedIn.isSuccess() && signedIn.data);
        carol.setAccessToken(json::lenientString(*signedIn.data, "access_token"));
        const ApiResponse pending = await(carol.pendingFriends());
        QVERIFY(pending.data && pending.data->size() == 1);
        QVERIFY(
            await(carol.acceptFriend(json::toQString(pending.data->at(0).at("id")))).isSuccess());
        QTRY_VERIFY(rowOfFriend(u"u3"_s) >= 0);
        // The search row now offers the chat instead of a request.
        search(u"Carol"_s);
        QTRY_COMPARE(
            child<SearchResultRow>(m_tab, u"searchResult0"_s)->button()->text(), u"发消息"_s);
    }

    // Queries of plain digits use the phone path, and all others use the login-id path.
    // "+13800000003" is therefore looked up as a login id and misses. Refusals for one's own
    // number or an existing friend come after the lookup, so no request is sent. A contained match
    // such as "Car" does not count.
    void addFriendDialog_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("lookup"); // the path of the lookup
        QTest::addColumn<bool>("sent");
        QTest::newRow("phone") << u"13800000003"_s << u"好友申请已发送"_s
                               << u"/veyra/api/users/search/phone"_s << true;
        QTest::newRow("login id") << u"carol"_s << u"好友申请已发送"_s
                                  << u"/veyra/api/users/search"_s << true;
        QTest::newRow("own phone") << u"13800000001"_s << u"不能添加自己为好友"_s
                                   << u"/veyra/api/users/search/phone"_s << false;
        QTest::newRow("a friend") << u"bob"_s << u"你们已经是好友了，无需重复添加"_s
                                  << u"/veyra/api/users/search"_s << false;
        QTest::newRow("contained only") << u"Car"_s << u"未找到该用户，请检查手机号或登录 ID"_s
                                        << u"/veyra/api/users/search"_s << false;
        QTest::newRow("unknown phone") << u"13900000000"_s << u"未找到该手机号对应的用户"_s
                                       << u"/veyra/api/users/search/phone"_s << false;
        QTest::newRow("digits with a plus")
            << u"+13800000003"_s << u"未找到该用户，请检查手机号或登录 ID"_s
            << u"/veyra/api/users/search"_s << false;
    }
    // Requests are cleared so each row counts from zero. The query is padded with blanks to show
    // that trimming happens before the phone-or-login choice.
    void addFriendDialog()
    {
        QFETCH(QString, query);
        QFETCH(QString, notice);
        QFETCH(QString, lookup);
        QFETCH(bool, sent);
        m_fixture->server().clearRequests();
        VEYRA_CHILD(add, QPushButton, m_tab, u"addFriendButton"_s);
        QTest::mouseClick(add, Qt::LeftButton);
        QWidget *dialog = overlay(u"promptDialog"_s);
        QVERIFY(dialog);
        VEYRA_CHILD(field, QLineEdit, dialog, u"promptField0"_s);
        field->setText(u" "_s + query + u" "_s);
        click(dialog, "confirmButton");
        QTRY_COMPARE(this->notice(), notice);
        QVERIFY(m_fixture->settle());
        QCOMPARE(countOf(lookup), 1);
        QCOMPARE(countOf(u"/veyra/api/friends/request"_s), sent ? 1 : 0);
    }

    void remarkAndTagsSaved()
    {
        openMenuOf(u"u2"_s, "remarkEntry");
        QWidget *dialog = overlay(u"friendNoteDialog"_s);
        QVERIFY(dialog);
        VEYRA_CHILD(remark, QLineEdit, dialog, u"remarkField"_s);
        QCOMPARE(remark->placeholderText(), u"Bob"_s);
        // Sixteen characters, counted as the user sees them, and the server takes them all: also
        // sixteen emoji of two units each.
        remark->setFocus();
        // Eighteen characters are pasted, and only the first sixteen stay.
        QGuiApplication::clipboard()->setText(u"老同学老同学老同学老同学老同学老同学"_s);
        QTest::keyClick(remark, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(remark->text(), u"老同学老同学老同学老同学老同学老"_s);
        remark->selectAll();
        // Seventeen emoji, 34 UTF-16 units, cut to sixteen emoji, 32 units. The limit counts
        // characters as shown, not units.
        QGuiApplication::clipboard()->setText(u"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"_s);
        QTest::keyClick(remark, Qt::Key_V, Qt::ControlModifier);
        const QString sixteen = u"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"_s;
        QCOMPARE(remark->text(), sixteen);
        click(dialog, "saveButton");
        QTRY_VERIFY(friendOf(u"u2"_s).remark == sixteen);

        openMenuOf(u"u2"_s, "remarkEntry");
        dialog = overlay(u"friendNoteDialog"_s);
        QVERIFY(dialog);
        VEYRA_CHILD(stored, QLineEdit, dialog, u"remarkField"_s);
        QCOMPARE(stored->text(), sixteen);
        // The padded remark is saved trimmed, and the tag text splits into four tags, both in the
        // tab and on the server's side of the friendship.
        stored->setText(u" 老同学 "_s);
        child<WrappedLineField>(dialog, u"tagsField"_s)->setText(u"a, b，c、、d"_s);
        click(dialog, "saveButton");

        QTRY_VERIFY(friendOf(u"u2"_s).remark == u"老同学"_s);
        QCOMPARE(friendOf(u"u2"_s).tags, (QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s }));
        devserver::DevFriend *side
            = m_fixture->server().state().social().friendOf(u"u1"_s, u"u2"_s);
        QCOMPARE(side->remark.value_or(QString()), u"老同学"_s);
        QCOMPARE(side->tags, (QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s }));
        // Now filed under L (lao), not B.
        QCOMPARE(m_tab->listModel()->rowAt(rowOfFriend(u"u2"_s) - 1).label, u"L"_s);

        // An empty remark is sent as it is and the row shows the nickname again.
        openMenuOf(u"u2"_s, "remarkEntry");
        dialog = overlay(u"friendNoteDialog"_s);
        QVERIFY(dialog);
        // Reopening shows the saved tags joined with the enumeration comma.
        QCOMPARE(child<WrappedLineField>(dialog, u"tagsField"_s)->text(), u"a、b、c、d"_s);
        child<QLineEdit>(dialog, u"remarkField"_s)->clear();
        click(dialog, "saveButton");
        QTRY_VERIFY(!friendOf(u"u2"_s).remark);
        // The prefix matches any friends path, and the newest such request is the save. Getting ""
        // rather than the "?" default shows the remark key was sent as an empty string.
        QCOMPARE(lastBody("/veyra/api/friends/")->value("remark", "?"), "");
        QCOMPARE(m_tab->listModel()->rowAt(rowOfFriend(u"u2"_s) - 1).label, u"B"_s);
    }

    // The tags are a line that wraps: lines pasted into it are tags, Return saves them, and a
    // paste past the bound keeps whole tags and says what it left out.
    void tagsTakeLinesAndKeepWholeTags()
    {
        openMenuOf(u"u2"_s, "remarkEntry");
        QWidget *dialog = overlay(u"friendNoteDialog"_s);
        QVERIFY(dialog);
        VEYRA_CHILD(tags, WrappedLineField, dialog, u"tagsField"_s);
        tags->setFocus();
        // Both \n and \r\n line breaks become tag separators, and the trailing break leaves a
        // trailing separator.
        QGuiApplication::clipboard()->setText(u"旅行\n摄影\r\n美食\n"_s);
        QTest::keyClick(tags, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(tags->text(), u"旅行、摄影、美食、"_s);
        QTest::keyClick(tags, Qt::Key_Return);
        QTRY_COMPARE(friendOf(u"u2"_s).tags, (QStringList { u"旅行"_s, u"摄影"_s, u"美食"_s }));

        openMenuOf(u"u2"_s, "remarkEntry");
        dialog = overlay(u"friendNoteDialog"_s);
        QVERIFY(dialog);
        VEYRA_CHILD(full, WrappedLineField, dialog, u"tagsField"_s);
        // Six units of room: "ab、" fits whole, "cdefg" would be cut inside.
        const QString filler = u"x"_s.repeated(ServerBounds::kName) + u"、"_s;
        const qsizetype bound = ServerBounds::kTags * (ServerBounds::kName + 1);
        full->setText(
            filler.repeated(bound / filler.size() - 1) + u"y"_s.repeated(filler.size() - 6));
        full->moveCursor(QTextCursor::End);
        QGuiApplication::clipboard()->setText(u"ab、cdefg"_s);
        QTest::keyClick(full, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(full->text().endsWith(u"yab、"_s));
        QCOMPARE(full->text().size(), bound - 3);
        QTRY_COMPARE(notice(), u"内容超过 %1 字的上限，已略去 5 字"_s.arg(bound));
        click(dialog, "cancelButton");
    }

    void starGroupAndDelete()
    {
        // Starring moves zoe into the starred section at the very top.
        openMenuOf(u"u5"_s, "starEntry");
        QTRY_VERIFY(friendOf(u"u5"_s).isStarred);
        QCOMPARE(m_tab->listModel()->rowAt(0).label, u"★ 星标朋友"_s);
        QCOMPARE(m_tab->listModel()->rowAt(1).friendModel.id, u"u5"_s);

        openMenuOf(u"u5"_s, "groupEntry");
        QWidget *dialog = overlay(u"promptDialog"_s);
        QVERIFY(dialog);
        child<QLineEdit>(dialog, u"promptField0"_s)->setText(u"家人"_s);
        click(dialog, "confirmButton");
        QTRY_COMPARE(notice(), u"操作成功"_s);
        QCOMPARE(friendOf(u"u5"_s).groupName.value_or(QString()), u"家人"_s);
        openMenuOf(u"u5"_s, "groupEntry");
        dialog = overlay(u"promptDialog"_s);
        QVERIFY(dialog);
        QCOMPARE(child<QLineEdit>(dialog, u"promptField0"_s)->text(), u"家人"_s);
        // Clearing the group field and confirming removes the group altogether rather than saving
        // an empty one.
        child<QLineEdit>(dialog, u"promptField0"_s)->clear();
        click(dialog, "confirmButton");
        QTRY_VERIFY(!friendOf(u"u5"_s).groupName);

        // Cancelled, nothing goes; confirmed, the friend goes.
        openMenuOf(u"u5"_s, "deleteEntry");
        dialog = overlay(u"confirmDialog"_s);
        QVERIFY(dialog);
        QCOMPARE(child<VeyTextLabel>(dialog, u"dialogText"_s)->text(), u"确定要删除好友 zoe？"_s);
        click(dialog, "cancelButton");
        QVERIFY(m_fixture->settle());
        // countOf also matches by method, so this counts DELETE requests on any path.
        QCOMPARE(countOf(u"DELETE"_s), 0);
        openMenuOf(u"u5"_s, "deleteEntry");
        dialog = overlay(u"confirmDialog"_s);
        QVERIFY(dialog);
        click(dialog, "confirmButton");
        QTRY_COMPARE(notice(), u"已删除"_s);
        QTRY_VERIFY(rowOfFriend(u"u5"_s) < 0);
        QVERIFY(!m_fixture->server().state().social().areFriends(u"u1"_s, u"u5"_s));
    }

    // Without the server the search offers the private chats whose title holds the query, each
    // standing for the other person.
    void searchFallbackRowsActOnThePeer()
    {
        // Exactly one search answer fails, so the search falls back to private chats. Of the
        // chats, only the one with 张伟 matches "张", and 张三 has no chat with alice. The row stands
        // for the other person, u4, as a stranger to add.
        m_fixture->server().answerNext(
            1, 503, R"({"error":"维护中"})", "application/json", u"/veyra/api/users/search"_s);
        search(u"张"_s);
        VEYRA_CHILD(stranger, SearchResultRow, m_tab, u"searchResult0"_s);
        QCOMPARE(stranger->contact().nickname.value_or(QString()), u"张伟"_s);
        QCOMPARE(stranger->contact().id, u"u4"_s);
        QTest::mouseClick(stranger->button(), Qt::LeftButton);
        QWidget *dialog = overlay(u"promptDialog"_s);
        QVERIFY(dialog);
        click(dialog, "confirmButton");
        QTRY_COMPARE(notice(), u"好友请求已发送给 张伟"_s);
        QCOMPARE(lastBody("/veyra/api/friends/request")->value("target_user_id", ""), "u4");

        m_fixture->server().answerNext(
            1, 503, R"({"error":"维护中"})", "application/json", u"/veyra/api/users/search"_s);
        // "BO" matches Bob's chat regardless of case. Bob is a friend, so the row offers the chat
        // and opens it for target u2.
        search(u"BO"_s);
        VEYRA_CHILD(known, SearchResultRow, m_tab, u"searchResult0"_s);
        QCOMPARE(known->button()->text(), u"发消息"_s);
        QTest::mouseClick(known->button(), Qt::LeftButton);
        QTRY_VERIFY(m_run->currentAs<ChatScreen>());
        const DevRequest *chat = lastRequest("/veyra/api/chat/private");
        QVERIFY(chat);
        QCOMPARE(chat->queryValue(u"target_user_id"_s).value_or(QString()), u"u2"_s);
    }

    // One bad entry costs that entry only, and an escaped lone surrogate reads as U+FFFD.
    void aBadEntryCostsOnlyItself()
    {
        // Every list load from here on has the answer, whichever tab asks first.
        m_fixture->server().answerNext(4, 200,
            R"([{"id":5},{"id":"u9","login_id":"nine","friend_id":"u9","nickname":"N\ud800"}])",
            "application/json", u"/veyra/api/friends/list"_s);
        ContactsTab *partial = pushTab();
        QVERIFY(waitUntil([partial] { return partial->isLoaded(); }));
        QCOMPARE(partial->friends().size(), 1);
        QCOMPARE(partial->friends().at(0).nickname.value_or(QString()), u"N\uFFFD"_s);
    }

    void newRequestsBadgeAndEmptySearch()
    {
        VEYRA_CHILD(badge, CountBadge, m_tab, u"newRequestsBadge"_s);
        QCOMPARE(badge->count(), 0);
        ApiService carol;
        const ApiResponse signedIn
            = await(carol.login(u"carol"_s, u"carol-pass"_s, false, Json::object()));
        carol.setAccessToken(json::lenientString(*signedIn.data, "access_token"));
        // Carol sends alice a request with no message. The badge must read 1 only after the
        // new-friends page is opened and popped.
        QVERIFY(await(carol.requestFriend(u"u1"_s, std::nullopt)).isSuccess());
        // The request's push event reaches the store; the entry opens the new-friends page and
        // the tab reloads when it closes.
        VEYRA_CHILD(entry, QWidget, m_tab, u"newRequestsEntry"_s);
        QTest::mouseClick(entry, Qt::LeftButton);
        QTRY_VERIFY(m_run->currentAs<NewFriendsScreen>());
        m_run->app().navigator()->pop();
        QTRY_COMPARE(badge->count(), 1);
        QCOMPARE(badge->text().value_or(QString()), u"1"_s);

        // A blank query does nothing and the earlier results stay.
        search(u"Carol"_s);
        // A blank query sends no search and keeps the one earlier result for Carol.
        const int searches = countOf(u"/veyra/api/users/search"_s);
        search(u"   "_s);
        QVERIFY(m_fixture->settle());
        QCOMPARE(countOf(u"/veyra/api/users/search"_s), searches);
        QCOMPARE(m_tab->searchResults().size(), 1);
    }

    void aSupersededLoadLeavesTheNewerOneRunning()
    {
        const QString friendsPath = u"/veyra/api/friends/list"_s;
        devserver::DevServer &server = m_fixture->server();
        // Holds up to ten friend-list answers, so loads stay pending until released.
        server.holdNext(10, friendsPath);
        server.clearRequests();
        // A tab of its own that no load has come through yet: its first showing loads.
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        // Uses the app's own context, not a ticking one, so this tab runs on the real clock.
        auto *tab = new ContactsTab(m_run->app().screenContext(), page);
        layout->addWidget(tab);
        const QCoro::Task<QVariant> unawaited = m_run->app().navigator()->push(page);
        QTRY_VERIFY(server.heldAnswers() >= 1);
        // The showing may start more than one load, and a later one can still be on its way.
        QVERIFY(test::settle([&] { return runningRequests() == server.heldAnswers(); }));
        const qsizetype older = server.heldAnswers();
        // Starts one more load by hand, which must reach the server as one more held answer.
        startDetached(tab->_loadFriends(), u"test"_s);
        QTRY_COMPARE(server.heldAnswers(), older + 1);
        // The earlier answers come while the newer load still waits for its own; showing the tab
        // again then starts nothing beside it.
        server.releaseHeld(int(older));
        QVERIFY(test::settle());
        const int started = countOf(friendsPath);
        page->hide();
        page->show();
        QVERIFY(test::settle());
        QCOMPARE(countOf(friendsPath), started);
        server.releaseHeld();
        QVERIFY(m_fixture->settle());
        QVERIFY(tab->isLoaded());
        QCOMPARE(countOf(friendsPath), started);
    }

private:
    // Types the query, presses Return on the field's editor, lets the server answer, then waits
    // until the tab is no longer searching.
    void search(const QString &text)
    {
        VEYRA_CHILD(field, SearchField, m_tab, u"contactSearchField"_s);
        field->setText(text);
        QTest::keyClick(field->editor(), Qt::Key_Return);
        QVERIFY(m_fixture->settle());
        QTRY_VERIFY(!m_tab->isSearching());
    }

    // Scans the model's rows past headers for the friend with that user id. Returns -1 when none,
    // which the deletion check relies on.
    int rowOfFriend(const QString &userId) const
    {
        const QList<ContactRow> &rows = m_tab->listModel()->rows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!rows[i].isHeader && rows[i].friendModel.id == userId)
                return int(i);
        }
        return -1;
    }

    // A missing friend comes back default-constructed, so a check on its fields fails instead of
    // reading past the list.
    FriendModel friendOf(const QString &userId) const
    {
        for (const FriendModel &f : m_tab->friends()) {
            if (f.id == userId)
                return f;
        }
        return {};
    }

    // Scrolls the friend's row into view, presses its "more" button and picks the sheet entry.
    void openMenuOf(const QString &userId, const char *entry)
    {
        const int row = rowOfFriend(userId);
        QVERIFY(row >= 0);
        PaintedListView *list = m_tab->listView();
        const QModelIndex index = m_tab->listModel()->index(row);
        // Adds the row's current top to the scroll value, which brings the row to the viewport
        // top. The rect is then read again for the new position.
        list->verticalScrollBar()->setValue(
            list->verticalScrollBar()->value() + list->visualRect(index).top());
        const QRect rect = list->visualRect(index);
        // The first part of the row's painted geometry is the "more" button. The click goes to its
        // centre in viewport coordinates.
        const RowGeometry &geometry = list->delegate()->geometry(index, rect.width(), list);
        QVERIFY(!geometry.parts.isEmpty());
        const QPoint point = rect.topLeft() + geometry.parts.constFirst().rect.center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
        QWidget *sheet = overlay(u"bottomSheet"_s);
        QVERIFY(sheet);
        click(sheet, entry);
    }

    // Searches the whole app by object name. The last visible match in findChildren order wins, so
    // an earlier dialog left hidden with the same name is passed over. The result is null if none
    // shows before waitUntil gives up.
    QWidget *overlay(const QString &name)
    {
        QWidget *found = nullptr;
        waitUntil([&] {
            const QList<QWidget *> all = m_run->app().findChildren<QWidget *>(name);
            for (QWidget *w : all) {
                if (w->isVisible())
                    found = w;
            }
            return found != nullptr;
        });
        return found;
    }

    void click(QWidget *parent, const char *name)
    {
        VEYRA_CHILD(button, QWidget, parent, QString::fromLatin1(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Another tab on a page of its own; it starts its load at once.
    ContactsTab *pushTab()
    {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *tab = new ContactsTab(ticking(), page);
        new QAbstractItemModelTester(
            tab->listView()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest, tab);
        layout->addWidget(tab);
        m_morePages.push_back(m_run->app().navigator()->push(page));
        return tab;
    }

    // The text of the notice shown over m_tab, or empty when none shows. Tests poll it with
    // QTRY_COMPARE.
    QString notice() const
    {
        const NoticeHost *host = NoticeHost::of(m_tab);
        return host && host->isShowingNotice() ? host->noticeText() : QString();
    }

    // Counts the network access manager's replies that are still running. The superseded-load test
    // compares this with the server's held answers.
    static qsizetype runningRequests()
    {
        const auto replies = networkAccess().findChildren<QNetworkReply *>();
        return std::count_if(replies.cbegin(), replies.cend(),
            [](const QNetworkReply *reply) { return reply->isRunning(); });
    }

    // A request counts when its path equals the argument exactly or its method does. This lets the
    // same helper count "DELETE" or a full path.
    int countOf(const QString &pathOrMethod) const
    {
        int count = 0;
        for (const DevRequest &request : m_fixture->server().requests()) {
            if (request.path == pathOrMethod || QString::fromLatin1(request.method) == pathOrMethod)
                ++count;
        }
        return count;
    }

    // Searches newest first and matches on a path prefix. The pointer points into the server's
    // request list.
    const DevRequest *lastRequest(const char *pathPrefix) const
    {
        const QList<DevRequest> &requests = m_fixture->server().requests();
        for (qsizetype i = requests.size() - 1; i >= 0; --i) {
            if (requests[i].path.startsWith(QLatin1String(pathPrefix)))
                return &requests[i];
        }
        return nullptr;
    }

    std::optional<Json> lastBody(const char *pathPrefix) const
    {
        const DevRequest *request = lastRequest(pathPrefix);
        return request ? request->jsonObject() : std::nullopt;
    }

    std::unique_ptr<DevServerFixture> m_fixture;
    std::unique_ptr<Install> m_install;
    // The run's context on the test's clock, one for each tab; they go with the run.
    ScreenContext ticking()
    {
        m_contexts.push_back(std::make_unique<TestContext>(m_run->app().screenContext()));
        m_contexts.back()->program.clock = &m_clock;
        return m_contexts.back()->context();
    }

    std::vector<std::unique_ptr<TestContext>> m_contexts;
    std::unique_ptr<ShellRun> m_run;
    // Holds the host page's push task until cleanup.
    std::optional<QCoro::Task<QVariant>> m_hostPage;
    std::vector<QCoro::Task<QVariant>> m_morePages;
    FakeClock m_clock;
    // QPointer, so m_tab reads null once the tab is deleted with the run.
    QPointer<ContactsTab> m_tab;
};

VEYRA_TEST_MAIN(ContactsTabTest)
#include "tst_contacts_tab.moc"
