/*
 * Hands out audio players made by the media library's factory, which is resolved by symbol when a
 * player is asked for. If resolving fails, it logs why and returns null.
 */
#include "host/plugins/qt_audio_playback_plugin.h"

namespace veyra::host {

QtAudioPlaybackPlugin::QtAudioPlaybackPlugin(
    engine::PluginRegistrar *registrar, const QString &libraryPath)
    : engine::AudioPlaybackPlugin(registrar->view())
    , m_library(libraryPath)
{ }

std::unique_ptr<engine::AudioPlayer> QtAudioPlaybackPlugin::createPlayer()
{
    const auto create = m_library.resolveAs<CreateAudioPlayerFunction>(kCreateAudioPlayerSymbol);
    if (!create) {
        qWarning("Audio playback is not available: %s", qPrintable(m_library.errorString()));
        return nullptr;
    }
    return std::unique_ptr<engine::AudioPlayer>(create());
}

} // namespace veyra::host
