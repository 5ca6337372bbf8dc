#pragma once

#include "../shell_harness.h"
#include "../test_context.h"
#include "devserver/state_builder.h"
#include "screens/main/main_screen.h"
#include "support/child.h"
#include "theme/theme_cross_fade.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"

#include <QVBoxLayout>

#include <memory>

namespace veyra::test {

// Accounts of the small states the pane tests build.
inline constexpr SeedAccount kDora { "u1", "dora", "dora-pass" };
inline constexpr SeedAccount kEli { "u2", "eli", "eli-pass" };

// Dora and Eli with a private chat between them.
inline devserver::StateBuilder doraAndEli()
{
    devserver::StateBuilder builder;
    builder
        .user(QString::fromUtf8(kDora.id), QString::fromUtf8(kDora.loginId),
            QString::fromUtf8(kDora.password), QStringLiteral("Dora"))
        .user(QString::fromUtf8(kEli.id), QString::fromUtf8(kEli.loginId),
            QString::fromUtf8(kEli.password), QStringLiteral("Eli"))
        .privateChat(QStringLiteral("u1:u2"), QStringLiteral("u1"), QStringLiteral("u2"));
    return builder;
}

// A signed-in program against a server of the test's own state, with the pane or page under test
// pushed above the signed-in page.
class PaneTestBase : public AppStateTestBase
{
protected:
    // Signs `account` in through a stored sign-in; false when the signed-in page never came.
    bool startSignedIn(devserver::DevState state, const SeedAccount &account)
    {
        m_fixture = std::make_unique<DevServerFixture>(std::move(state));
        m_install = std::make_unique<Install>();
        install().storeSignIn(account);
        // The tray's first-run notice would cover the notices under test.
        if (!install().prefs().setBool(QStringLiteral("tray_first_hint_shown"), true))
            return false;
        m_run = std::make_unique<ShellRun>(install());
        prepareRun(*m_run);
        m_run->start();
        return m_run->waitForPage<MainScreen>()
            && waitUntil([this] { return context().store->account->currentUser().has_value(); })
            && m_fixture->settle();
    }
    // A chance to set up the run before it starts.
    virtual void prepareRun(ShellRun &) { }

    void stopRun()
    {
        if (m_fixture)
            m_fixture->settle();
        m_run.reset();
        m_changed.clear();
        stopFixture();
    }

    const ScreenContext &context() const { return m_run->app().screenContext(); }
    // A copy of the run's context groups for the case to change before it builds a page; it
    // lasts as long as the run.
    TestContext &changedContext()
    {
        m_changed.push_back(std::make_unique<TestContext>(context()));
        return *m_changed.back();
    }
    Navigator *navigator() const { return m_run->app().navigator(); }
    NoticeHost *notices() const { return NoticeHost::of(navigator()); }
    QString noticeText() const
    {
        return notices()->isShowingNotice() ? notices()->noticeText() : QString();
    }

    // Shows the pane as the page above the signed-in one.
    template<typename Pane> Pane *showPane()
    {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *pane = new Pane(context(), page);
        layout->addWidget(pane);
        const QCoro::Task<QVariant> unawaited = navigator()->push(page);
        return pane;
    }

    // With VEYRA_SCREEN_PICTURES naming a folder, saves the window there in both themes as
    // <name>-light.png and <name>-dark.png, to look at; nothing is checked.
    void savePictures(const QString &name)
    {
        const QString folder = qEnvironmentVariable("VEYRA_SCREEN_PICTURES");
        if (folder.isEmpty())
            return;
        for (const Brightness mode : { Brightness::Light, Brightness::Dark }) {
            context().store->display->setThemeMode(mode);
            settle();
            waitUntil([this] {
                const ThemeCrossFade *fade = m_run->app().findChild<ThemeCrossFade *>();
                return !fade || !fade->isFading();
            });
            const QString suffix = mode == Brightness::Light ? QStringLiteral("-light.png")
                                                             : QStringLiteral("-dark.png");
            m_run->app().grab().save(folder + QLatin1Char('/') + name + suffix);
        }
        context().store->display->setThemeMode(Brightness::Light);
        settle();
    }

    // The overlay of that type once it is shown; null when none came.
    template<typename Overlay> Overlay *waitForOverlay(const QString &name)
    {
        Overlay *found = nullptr;
        waitUntil([&] {
            found = navigator()->findChild<Overlay *>(name);
            return found && found->isVisible();
        });
        return found;
    }

    std::vector<std::unique_ptr<TestContext>> m_changed;
    std::unique_ptr<ShellRun> m_run;
};

} // namespace veyra::test
