/*
 * Hands out video players made by a factory resolved from the media library at every call. When
 * that lookup fails it logs the library's error and returns null instead of a player.
 */
#include "host/plugins/qt_video_playback_plugin.h"

namespace veyra::host {

QtVideoPlaybackPlugin::QtVideoPlaybackPlugin(
    engine::PluginRegistrar *registrar, const QString &libraryPath)
    : engine::VideoPlaybackPlugin(registrar->view())
    , m_library(libraryPath)
{ }

std::unique_ptr<engine::VideoPlayer> QtVideoPlaybackPlugin::createPlayer(QWidget *parent)
{
    const auto create = m_library.resolveAs<CreateVideoPlayerFunction>(kCreateVideoPlayerSymbol);
    if (!create) {
        qWarning("Video playback is not available: %s", qPrintable(m_library.errorString()));
        return nullptr;
    }
    // From here the caller owns the raw player the factory made.
    return std::unique_ptr<engine::VideoPlayer>(create(parent));
}

} // namespace veyra::host
