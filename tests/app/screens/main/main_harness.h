#pragma once

#include "../shell_harness.h"
#include "devserver/state_builder.h"
#include "screens/main/chats_tab.h"
#include "screens/main/main_screen.h"
#include "support/child.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/overlay_layer.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace veyra::test {

using namespace Qt::StringLiterals;

inline constexpr SeedAccount kAmy { "u1", "amy", "amy-pass-1" };
inline constexpr SeedAccount kBen { "u2", "ben", "ben-pass-1" };
inline constexpr SeedAccount kCat { "u3", "cat", "cat-pass-1" };

// Three accounts: Amy has an unread private chat with Ben, a group with both and a read private
// chat with Cat, newest first in that order.
inline devserver::StateBuilder threeFriends()
{
    devserver::StateBuilder builder;
    builder.user(u"u1"_s, u"amy"_s, u"amy-pass-1"_s, u"Amy"_s)
        .user(u"u2"_s, u"ben"_s, u"ben-pass-1"_s, u"Ben"_s)
        .user(u"u3"_s, u"cat"_s, u"cat-pass-1"_s, u"Cat"_s)
        .friends(u"u1"_s, u"u2"_s)
        .friends(u"u1"_s, u"u3"_s)
        .privateChat(u"u1:u3"_s, u"u1"_s, u"u3"_s)
        .message(u"u1:u3"_s, u"u3"_s, u"from cat"_s)
        .group(u"g1"_s, u"Team"_s, { u"u1"_s, u"u2"_s, u"u3"_s })
        .message(u"g1"_s, u"u3"_s, u"team news"_s)
        .privateChat(u"u1:u2"_s, u"u1"_s, u"u2"_s)
        .message(u"u1:u2"_s, u"u2"_s, u"hi amy"_s)
        .unread(u"u1:u2"_s, u"u1"_s, 1);
    return builder;
}

// The real program against the in-process server with a state of the test's own, signed in from
// a stored sign-in and landed on the main screen.
class MainScreenTestBase : public AppStateTestBase
{
protected:
    void startWith(const devserver::StateBuilder &builder)
    {
        m_fixture = std::make_unique<DevServerFixture>(builder.build());
        m_install = std::make_unique<Install>();
    }
    void stopAll()
    {
        // What the screens still have in flight is answered first, and the store's client is
        // closed, so a recount that a timer starts later fails at once: no request outlives the
        // server it was sent to.
        if (m_fixture && m_run) {
            settle();
            m_run->state().dispose();
            settle();
        }
        m_run.reset();
        stopFixture();
    }

    ShellRun &newRun()
    {
        m_run = std::make_unique<ShellRun>(install());
        return *m_run;
    }

    // Waits until the main screen shows the account's conversations.
    MainScreen *signedIn(const SeedAccount &account)
    {
        install().storeSignIn(account);
        newRun().start();
        if (!m_run->waitForPage<MainScreen>())
            return nullptr;
        // Watches the conversation rows through every reload, pin and hide the case causes.
        if (ChatsTab *tab = chats())
            new QAbstractItemModelTester(
                tab->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest, tab);
        if (!waitUntil([this] { return chats()->rows()->rowCount() > 0; }) || !settle())
            return nullptr;
        return m_run->currentAs<MainScreen>();
    }

    MainScreen *main() const { return m_run->currentAs<MainScreen>(); }
    ChatsTab *chats() const
    {
        QWidget *page = m_run->currentPage();
        return page ? page->findChild<ChatsTab *>(QStringLiteral("chatsTab")) : nullptr;
    }
    QString noticeText() const
    {
        NoticeHost *notices = NoticeHost::of(m_run->currentPage());
        return notices && notices->isShowingNotice() ? notices->noticeText() : QString();
    }
    void hideNotice() const
    {
        if (NoticeHost *notices = NoticeHost::of(m_run->currentPage()))
            notices->hideNotice();
    }
    QWidget *topOverlay() const { return m_run->app().navigator()->overlay()->topOverlay(); }
    // The route's name of the page on top: its class without "Screen".
    QString pageName() const
    {
        QWidget *page = m_run->currentPage();
        if (!page)
            return QString();
        QString name = QString::fromLatin1(page->metaObject()->className());
        name.remove(u"veyra::"_s);
        if (name.endsWith(u"Screen"_s))
            name.chop(6);
        return name;
    }

    std::unique_ptr<ShellRun> m_run;
};

} // namespace veyra::test
