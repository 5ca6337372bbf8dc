#pragma once

#include "../shell_harness.h"
#include "chat_appearance/chat_appearance_store.h"
#include "desktop/notification_sound_service.h"
#include "desktop/tray_service.h"
#include "screens/routes.h"
#include "screens/settings/settings_screen.h"
#include "screens/splash/splash_screen.h"
#include "support/child.h"
#include "support/settle.h"
#include "widgets/bottom_sheet.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/overlay_layer.h"
#include "widgets/settings_row.h"

#include <QTemporaryDir>

#include <memory>

namespace veyra::test {

// The program signed in as the install's stored account, with the settings page open on top and
// the settings' services of the test's own: a sound service, chat backgrounds and a tray on the
// install's preferences, a picture picker answering what the test sets.
class SettingsRun
{
public:
    explicit SettingsRun(Install &install)
        : m_install(install)
        , m_shell(install)
        , m_sounds(install.prefs())
        , m_backdrops(install.prefs(), m_dir.filePath(QStringLiteral("backgrounds")), install.clock)
        // No plugins: a start of this tray fails.
        , m_tray(nullptr, nullptr, install.clock, install.prefs(), QString(),
              [] { return std::optional<QString>(); })
    { }
    ~SettingsRun()
    {
        m_app.reset();
        QCoreApplication::sendPostedEvents();
    }

    // Answered by the picture picker; none is a cancelled pick.
    std::optional<QString> picked;
    QList<QVariantMap> ringtones;
    std::optional<QString> version = QStringLiteral("3.1.4+77");
    // In place of the install's preferences for the screens.
    PreferenceStore *preferences = nullptr;
    bool withSounds = true;

    // What the settings page uses of the system.
    SystemServices system()
    {
        SystemServices system;
        system.sounds = withSounds ? &m_sounds : nullptr;
        system.ringtones = [this]() -> QCoro::Task<QList<QVariantMap>> { co_return ringtones; };
        system.tray = &m_tray;
        system.pickImage
            = [this](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return picked; };
        system.version = [this] { return version; };
        return system;
    }

    // Starts signed in and opens the settings page; null when either did not come about.
    SettingsScreen *open()
    {
        m_shell.preferences = preferences;
        m_shell.system = system();
        m_shell.backdrops = &m_backdrops;
        m_app = std::make_unique<VeyraApp>(m_shell.services());
        m_app->resize(900, 900);
        m_app->show();
        const bool signedIn = waitUntil([this] {
            return state().account().currentUser()
                && !qobject_cast<SplashScreen *>(navigator()->currentPage());
        });
        if (!signedIn)
            return nullptr;
        pushPage(m_app->screenContext(), Route::Settings);
        return page();
    }

    VeyraApp &app() { return *m_app; }
    AppState &state() { return m_app->stores().appState(); }
    Navigator *navigator() const { return m_app->navigator(); }
    SettingsScreen *page() const
    {
        return qobject_cast<SettingsScreen *>(navigator()->currentPage());
    }
    NotificationSoundService &sounds() { return m_sounds; }
    ChatBackdropStore &backdrops() { return m_backdrops; }
    TrayService &tray() { return m_tray; }

    SettingsRow *row(const QString &name) const { return child<SettingsRow>(page(), name); }
    // The top overlay (dialog or sheet) when it is of that type and still open, else null.
    template<typename Overlay> Overlay *overlay() const
    {
        auto *top = qobject_cast<Overlay *>(navigator()->overlay()->topOverlay());
        return top && !top->isFinished() ? top : nullptr;
    }
    QString notice() const
    {
        NoticeHost *notices = NoticeHost::of(navigator());
        return notices && notices->isShowingNotice() ? notices->noticeText() : QString();
    }

private:
    QTemporaryDir m_dir;
    Install &m_install;
    ShellRun m_shell;
    NotificationSoundService m_sounds;
    ChatBackdropStore m_backdrops;
    TrayService m_tray;
    std::unique_ptr<VeyraApp> m_app;
};

} // namespace veyra::test
