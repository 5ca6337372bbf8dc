/*
 * Hands out audio recorders made by the media library's factory, which is resolved by symbol when
 * a recorder is asked for. On failure it logs the library's error and returns null.
 */
#include "host/plugins/qt_audio_recording_plugin.h"

namespace veyra::host {

QtAudioRecordingPlugin::QtAudioRecordingPlugin(
    engine::PluginRegistrar *registrar, const QString &libraryPath)
    : engine::AudioRecordingPlugin(registrar->view())
    , m_library(libraryPath)
{ }

std::unique_ptr<engine::AudioRecorder> QtAudioRecordingPlugin::createRecorder()
{
    const auto create
        = m_library.resolveAs<CreateAudioRecorderFunction>(kCreateAudioRecorderSymbol);
    if (!create) {
        qWarning("Audio recording is not available: %s", qPrintable(m_library.errorString()));
        return nullptr;
    }
    return std::unique_ptr<engine::AudioRecorder>(create());
}

} // namespace veyra::host
