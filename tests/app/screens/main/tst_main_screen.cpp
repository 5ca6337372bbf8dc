/*
 * Tests the main screen's shell against a dev server seeded with threeFriends() plus Dan, whom no
 * one has befriended. It covers the sidebar panes and switching between them, unread and
 * friend-request badges, deep links, the search field, and the full path from the login form
 * through a pushed message to mark read. Separate ApiService instances signed in as other accounts
 * make the server-side changes that the running app must pick up.
 */
#include "../../services/api_call_test.h"
#include "desktop/deep_link_service.h"
#include "main_harness.h"
#include "screens/main/conversation_delegate.h"
#include "screens/main/sidebar_item.h"
#include "support/settle.h"
#include "support/suite.h"
#include "widgets/bottom_sheet.h"
#include "widgets/search_field.h"

#include <QLineEdit>

using namespace veyra;
using namespace veyra::test;
using namespace Qt::StringLiterals;

namespace {

// Dan's sign-in, matching the user that withStranger() adds.
inline constexpr SeedAccount kDan { "u4", "dan", "dan-pass-1" };

// threeFriends(), and Dan, whom nobody has befriended yet.
devserver::StateBuilder withStranger()
{
    devserver::StateBuilder builder = threeFriends();
    builder.user(u"u4"_s, u"dan"_s, u"dan-pass-1"_s, u"Dan"_s);
    return builder;
}

} // namespace

class MainScreenTest : public MainScreenTestBase
{
    Q_OBJECT

    // The badge's text, empty when there is none.
    QString badgeOf(int tab) const { return main()->navItem(tab)->badge().value_or(QString()); }

private Q_SLOTS:
    // Each test starts from the seed with Dan. Only the full-path test starts its run without a
    // stored sign-in.
    void init() { startWith(withStranger()); }
    void cleanup() { stopAll(); }

    void theSidebarHoldsFivePanesAndSwitchesBetweenThem()
    {
        QVERIFY(signedIn(kAmy));
        QStringList labels;
        // The five entries, in sidebar order. Index 0, the chats pane, is selected at start.
        for (int i = 0; i < MainScreen::kTabCount; ++i)
            labels << main()->navItem(i)->label();
        QCOMPARE(
            labels, (QStringList { u"消息"_s, u"联系人"_s, u"Floatly"_s, u"群聊"_s, u"我"_s }));
        QCOMPARE(main()->selectedTab(), 0);
        QVERIFY(main()->pane(MainScreen::Chats)->isVisible());

        // A pane keeps its state while another is shown.
        ChatsTab *tab = chats();
        tab->setPinnedExpanded(true);
        QTest::mouseClick(main()->navItem(MainScreen::Groups), Qt::LeftButton);
        QCOMPARE(main()->selectedTab(), int(MainScreen::Groups));
        QVERIFY(main()->navItem(MainScreen::Groups)->isSelected());
        QVERIFY(!main()->navItem(MainScreen::Chats)->isSelected());
        QVERIFY(!tab->isVisible());
        QTest::mouseClick(main()->navItem(MainScreen::Chats), Qt::LeftButton);
        // Switching back yields the same ChatsTab object, which still holds its expanded pinned
        // header.
        QCOMPARE(chats(), tab);
        QVERIFY(tab->pinnedExpanded());
    }

    void badgesCountUnreadAndPendingRequestsUncapped()
    {
        // 150 unread in a muted chat: muted chats count too, and the count has no cap.
        stopAll();
        devserver::StateBuilder builder = withStranger();
        // 149 messages left unread in g1, plus Ben's one unread from the seed, give the expected
        // 150.
        for (int i = 0; i < 149; ++i)
            builder.message(u"g1"_s, u"u3"_s, u"news %1"_s.arg(i));
        builder.unread(u"g1"_s, u"u1"_s, 149);
        startWith(builder);
        {
            ApiService amy;
            signIn(amy, kAmy);
            QVERIFY(await(amy.muteChat(u"g1"_s, true)).isSuccess());
        }
        QVERIFY(signedIn(kAmy));
        QCOMPARE(badgeOf(MainScreen::Chats), u"150"_s);
        QCOMPARE(badgeOf(MainScreen::Contacts), QString());
        // Amy is no privileged user: no badge on "me", whatever the message center holds.
        QCOMPARE(badgeOf(MainScreen::Me), QString());

        // A friend request: counted on the contacts entry and announced once.
        ApiService dan;
        signIn(dan, kDan);
        QVERIFY(await(dan.requestFriend(u"u1"_s)).isSuccess());
        QTRY_COMPARE(badgeOf(MainScreen::Contacts), u"1"_s);
        QTRY_COMPARE(noticeText(), u"收到新的好友申请"_s);
        hideNotice();
        // Refreshing with the same request pending must not announce it again.
        await(m_run->state().conversations().refreshPendingFriends());
        QVERIFY(settle());
        QCOMPARE(noticeText(), QString());

        // Reading the chat clears its share of the badge.
        await(m_run->state().conversations().markRead(u"g1"_s));
        // Reading g1 leaves only Ben's one unread message.
        QTRY_COMPARE(badgeOf(MainScreen::Chats), u"1"_s);
        await(m_run->state().conversations().markRead(u"u1:u2"_s));
        QTRY_COMPARE(badgeOf(MainScreen::Chats), QString());
    }

    void deepLinksOpenChatsTabsAndPages_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("tab");
        QTest::newRow("chat") << u"veyra://chat/u1:u3"_s << u"Chat"_s << 0;
        // Tab names match in any case, and "profile" selects index 4, the "me" pane.
        QTest::newRow("tab, any case") << u"veyra://tab/Contacts"_s << QString() << 1;
        QTest::newRow("tab me") << u"veyra://tab/profile"_s << QString() << 4;
        QTest::newRow("message center") << u"veyra://msgcenter"_s << u"MessageCenter"_s << 0;
        QTest::newRow("consult") << u"veyra://consult/doctor/a%2Fb"_s << u"HalvoContainer"_s << 0;
    }
    void deepLinksOpenChatsTabsAndPages()
    {
        QFETCH(QString, link);
        QFETCH(QString, page);
        QFETCH(int, tab);
        QVERIFY(signedIn(kAmy));
        const int loads = countOf(u"GET /api/chat/conversations"_s);
        DeepLinkService::instance().handlePayload(link);
        if (page.isEmpty()) {
            QTRY_COMPARE(main()->selectedTab(), tab);
        } else {
            QTRY_COMPARE(pageName(), page);
        }
        // A chat that the list holds opens without a reload (the chat page may refresh the list
        // itself once it is open).
        QCOMPARE(countOf(u"GET /api/chat/conversations"_s), loads);
        QVERIFY(settle());
    }

    void aChatLinkForAMissingChatRefreshesOnceThenSaysSo()
    {
        QVERIFY(signedIn(kAmy));
        const int loads = countOf(u"GET /api/chat/conversations"_s);
        // The id "gone" is not in the list. The screen reloads the list exactly once, then shows a
        // notice and pushes no page.
        main()->_handleDeepLink(ChatDeepLink { u"gone"_s });
        QTRY_COMPARE(noticeText(), u"会话不存在或已删除"_s);
        QVERIFY(settle());
        QCOMPARE(countOf(u"GET /api/chat/conversations"_s), loads + 1);
        QCOMPARE(m_run->app().navigator()->pages().size(), 1);
    }

    void enterInTheSearchBoxOpensGlobalSearch()
    {
        QVERIFY(signedIn(kAmy));
        QLineEdit *editor = main()->searchField()->editor();
        QTest::keyClicks(editor, u"team"_s);
        // Return in the search editor opens global search with what was typed.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(pageName(), u"GlobalSearch"_s);
    }

    // The whole road: sign in on the form, a message from another account raises the unread
    // pill and the sidebar badge, and marking the chat read clears both.
    void aPushedMessageRaisesTheBadgesAndMarkReadClearsThem()
    {
        // No stored sign-in here, so the run starts on the login form, and Return in the password
        // field submits it.
        newRun().start();
        QVERIFY(m_run->waitForPage<LoginScreen>());
        m_run->field("loginIdField")->setText(u"amy"_s);
        m_run->field("passwordField")->setText(u"amy-pass-1"_s);
        QTest::keyClick(m_run->field("passwordField"), Qt::Key_Return);
        QVERIFY(m_run->waitForPage<MainScreen>());
        QTRY_COMPARE(chats()->rows()->rowCount(), 3);
        QVERIFY(settle());
        const QString benRow = u"convo:private:u1:u2"_s;
        const auto unreadOfBen
            = [&] { return chats()->rows()->rowAt(chats()->rows()->rowOf(benRow)).unread; };
        QCOMPARE(unreadOfBen(), qint64(1));
        QCOMPARE(badgeOf(MainScreen::Chats), u"1"_s);

        ApiService ben;
        signIn(ben, kBen);
        // Ben's message reaches the running app without a reload, raising his row's unread count
        // from 1 to 2 and the badge with it.
        QVERIFY(await(ben.sendMessage(u"u1:u2"_s, u"text"_s, { .content = u"are you there?"_s }))
                    .isSuccess());
        QTRY_COMPARE(unreadOfBen(), qint64(2));
        QCOMPARE(badgeOf(MainScreen::Chats), u"2"_s);
        QCOMPARE(
            chats()->rows()->rowAt(chats()->rows()->rowOf(benRow)).preview, u"are you there?"_s);

        ConversationListView *list = chats()->list();
        const QRect row = list->visualRect(chats()->rows()->index(chats()->rows()->rowOf(benRow)));
        // A right click on Ben's row opens the action sheet, as a long press does.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, row.center());
        QTRY_VERIFY(qobject_cast<BottomSheet *>(topOverlay()));
        VEYRA_CHILD(markRead, QWidget, topOverlay(), u"actionMarkRead"_s);
        QTest::mouseClick(markRead, Qt::LeftButton);
        QTRY_COMPARE(unreadOfBen(), qint64(0));
        QCOMPARE(badgeOf(MainScreen::Chats), QString());
    }
};

VEYRA_TEST_MAIN(MainScreenTest)
#include "tst_main_screen.moc"
