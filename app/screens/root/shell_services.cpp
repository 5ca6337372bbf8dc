/*
 * Builds the running program's ShellServices. The system services are made first, and the
 * process's sound, tray and deep links are added on top. The program services are built after them
 * because they reuse the system's browser opener for installer downloads. Then come the tray
 * start, the after-first-frame hook and the store's service builder.
 */
#include "screens/root/shell_services.h"

#include "desktop/deep_link_service.h"
#include "desktop/notification_sound_service.h"
#include "desktop/tray_service.h"
#include "engine/engine.h"
#include "providers/desktop_services.h"
#include "utils/clock.h"

#include <QTimer>

namespace veyra {

ShellServices ShellServices::system()
{
    ShellServices services;
    SystemServices &system = services.systemServices;
    system = programSystemServices(Clock::system());
    system.sounds = &NotificationSoundService::instance();
    system.tray = &TrayService::instance();
    system.deepLinks = &DeepLinkService::instance();
    // The installer download and its dialog hand the package to the same browser as the screens.
    services.program
        = programServices([openUrl = system.openUrl](const QUrl &url) { openUrl(url); });
    services.startTray = []() -> QCoro::Task<std::optional<QString>> {
        TrayService &tray = TrayService::instance();
        co_await tray.init();
        co_return std::optional<QString>(tray.initError());
    };
    services.afterFirstFrame = [](std::function<void()> action) {
        // Without an engine instance, a zero-delay single-shot timer runs the action on a later
        // turn of the event loop instead of after a frame.
        if (engine::Engine *engine = engine::Engine::instance())
            engine->addPostFrameCallback(std::move(action));
        else
            QTimer::singleShot(0, std::move(action));
    };
    services.storeServices = desktopAppStateServices;
    return services;
}

} // namespace veyra
