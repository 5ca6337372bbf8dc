/*
 * Publishes each native plugin to the engine. For every pair, the registrar is fetched under the
 * interface's plugin name, and the implementation built from it is handed to that registrar. The
 * calls run in the listed order.
 */
#include "host/plugins/plugin_registration.h"

#include "host/plugins/desktop_geolocation_plugin.h"
#include "host/plugins/desktop_permission_plugin.h"
#include "host/plugins/qt_audio_playback_plugin.h"
#include "host/plugins/qt_audio_recording_plugin.h"
#include "host/plugins/qt_file_dialog_plugin.h"
#include "host/plugins/qt_screen_plugin.h"
#include "host/plugins/qt_tray_plugin.h"
#include "host/plugins/qt_url_launcher_plugin.h"
#include "host/plugins/qt_video_playback_plugin.h"
#include "host/plugins/qt_web_view_plugin.h"
#include "host/plugins/qt_window_manager_plugin.h"

namespace veyra::host {

namespace {

// Interface supplies only the name under which the registrar is found. Implementation must be
// constructible from that registrar, and the new raw object is handed to publish.
template<typename Interface, typename Implementation> void registerPlugin(engine::Engine &engine)
{
    engine::PluginRegistrar *registrar = engine.registrarForPlugin(Interface::pluginName());
    registrar->publish(new Implementation(registrar));
}

} // namespace

void registerPlugins(engine::Engine &engine)
{
    registerPlugin<engine::FileDialogPlugin, QtFileDialogPlugin>(engine);
    registerPlugin<engine::GeolocationPlugin, DesktopGeolocationPlugin>(engine);
    registerPlugin<engine::AudioPlaybackPlugin, QtAudioPlaybackPlugin>(engine);
    registerPlugin<engine::PermissionPlugin, DesktopPermissionPlugin>(engine);
    // Built with the registrar only, so the recorder's library path is the default
    // mediaLibraryPath().
    registerPlugin<engine::AudioRecordingPlugin, QtAudioRecordingPlugin>(engine);
    registerPlugin<engine::ScreenPlugin, QtScreenPlugin>(engine);
    registerPlugin<engine::TrayPlugin, QtTrayPlugin>(engine);
    registerPlugin<engine::UrlLauncherPlugin, QtUrlLauncherPlugin>(engine);
    registerPlugin<engine::VideoPlaybackPlugin, QtVideoPlaybackPlugin>(engine);
    registerPlugin<engine::WebViewPlugin, QtWebViewPlugin>(engine);
    registerPlugin<engine::WindowManagerPlugin, QtWindowManagerPlugin>(engine);
}

} // namespace veyra::host
