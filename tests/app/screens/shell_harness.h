#pragma once

#include "../providers/app_state_harness.h"
#include "desktop/deep_link_service.h"
#include "providers/app_state.h"
#include "screens/auth/login_screen.h"
#include "screens/root/app_stores.h"
#include "screens/root/shell_services.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "veyra_app.h"
#include "widgets/navigator.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>

#include <memory>
#include <optional>

namespace veyra::test {

// One client start against the in-process server: the install's preferences and stored account,
// a tray that starts or fails as told, and an update check that offers what the test sets. The
// partner pages' services are the program's own, composed as the running program composes them:
// they sign on with the install's partner accounts and take their web view from the engine's
// plugin, once a test has published one.
class ShellRun
{
public:
    explicit ShellRun(Install &install)
        : m_install(install)
    { }

    std::optional<QString> trayFailure;
    int trayStarts = 0;
    std::optional<UpdateOffer> offer;
    // In place of the install's preferences and the configuration step that does nothing.
    PreferenceStore *preferences = nullptr;
    std::function<QCoro::Task<>()> initConfig;
    // What the settings and diagnostics pages use of the system: the sound, the tray, the
    // ringtones, the picture picker, the versions and the keep-alive checks; none by default,
    // so the settings' controls stay disabled and the checks answer false. The rest of the
    // system's hand-overs are the program's own.
    SystemServices system;
    // The chat backgrounds; none by default.
    ChatBackdropStore *backdrops = nullptr;
    // In place of the process's real clock.
    Clock *clock = nullptr;

    ShellServices services()
    {
        ShellServices services;
        ProgramServices &program = services.program;
        program.clock = clock ? clock : &Clock::system();
        program.preferences = preferences ? preferences : &m_install.prefs();
        // The server fixture has configured the host already.
        program.initConfig = initConfig ? initConfig : []() -> QCoro::Task<> { co_return; };
        services.startTray = [this]() -> QCoro::Task<std::optional<QString>> {
            ++trayStarts;
            co_return trayFailure;
        };
        services.afterFirstFrame
            = [](std::function<void()> action) { QTimer::singleShot(0, std::move(action)); };
        program.update.checkForUpdate
            = [this]() -> QCoro::Task<std::optional<UpdateOffer>> { co_return offer; };
        program.backdrops = backdrops;
        program.partner = partnerSignOnOver(m_install.partnerAccounts());
        services.storeServices = [this] { return m_install.services(); };
        // The program's own hand-overs: the cases that reach them register the plugins' fakes.
        SystemServices &hands = services.systemServices;
        hands = programSystemServices(*program.clock);
        hands.sounds = system.sounds;
        hands.ringtones = system.ringtones;
        hands.tray = system.tray;
        hands.pickImage = system.pickImage;
        hands.version = system.version;
        hands.foregroundRunning = system.foregroundRunning;
        hands.batteryIgnoring = system.batteryIgnoring;
        hands.systemVersion = system.systemVersion;
        hands.deepLinks = &DeepLinkService::instance();
        return services;
    }

    VeyraApp &start()
    {
        m_app = std::make_unique<VeyraApp>(services());
        m_app->resize(900, 700);
        m_app->show();
        return *m_app;
    }
    ~ShellRun() { stop(); }
    void stop()
    {
        m_app.reset();
        // Code awaiting the closed pages resumes from the event loop, as the host lets it after
        // the window has closed; a test may end without another turn of the loop.
        QCoreApplication::sendPostedEvents();
    }

    VeyraApp &app() { return *m_app; }
    AppState &state() { return m_app->stores().appState(); }
    QWidget *currentPage() const { return m_app->navigator()->currentPage(); }
    template<typename Page> Page *currentAs() const
    {
        return qobject_cast<Page *>(m_app->navigator()->currentPage());
    }
    template<typename Page> bool waitForPage(std::chrono::milliseconds timeout = kWaitLimit)
    {
        return waitUntil([this] { return currentAs<Page>() != nullptr; }, timeout);
    }
    // The line edit of that name on the current page.
    QLineEdit *field(const char *name) const
    {
        return currentPage()->findChild<QLineEdit *>(QLatin1String(name));
    }

private:
    Install &m_install;
    std::unique_ptr<VeyraApp> m_app;
};

} // namespace veyra::test
