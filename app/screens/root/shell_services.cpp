#include "screens/root/shell_services.h"

#include "config.h"
#include "desktop/tray_service.h"
#include "engine/engine.h"
#include "providers/desktop_services.h"
#include "screens/moments/moment_media_picker.h"
#include "screens/update/update_engine.h"
#include "utils/clock.h"
#include "utils/preference_store.h"

#include <QTimer>

namespace veyra {

ShellServices ShellServices::system()
{
    ShellServices services;
    services.clock = &Clock::system();
    services.preferences = &PreferenceStore::instance();
    services.initConfig = [] { return AppConfig::init(); };
    services.startTray = []() -> QCoro::Task<std::optional<QString>> {
        TrayService &tray = TrayService::instance();
        co_await tray.init();
        co_return std::optional<QString>(tray.initError());
    };
    services.afterFirstFrame = [](std::function<void()> action) {
        if (engine::Engine *engine = engine::Engine::instance())
            engine->addPostFrameCallback(std::move(action));
        else
            QTimer::singleShot(0, std::move(action));
    };
    services.systemServices = SystemServices::system(*services.clock);
    // The installer download and its dialog hand the package to the same browser as the screens.
    InstallerDownload::Environment environment;
    environment.openInBrowser
        = [openUrl = services.systemServices.openUrl](const QUrl &url) { openUrl(url); };
    services.update = updateEngineServices(std::move(environment));
    services.settings = SettingsServices::system();
    services.embed = EmbedServices::system();
    services.diagnostics = DiagnosticServices::system();
    services.momentMedia = std::make_shared<DialogMomentMediaPicker>();
    services.storeServices = desktopAppStateServices;
    return services;
}

} // namespace veyra
