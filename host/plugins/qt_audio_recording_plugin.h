#pragma once

#include "engine/plugin_registrar.h"
#include "host/media/media_library.h"

namespace veyra::host {

// Reaches Qt Multimedia through the media library, loaded when the first recording is asked
// for: the media stack and its sound server client stay out of the program's start.
class QtAudioRecordingPlugin final : public engine::AudioRecordingPlugin
{
    Q_OBJECT

public:
    explicit QtAudioRecordingPlugin(
        engine::PluginRegistrar *registrar, const QString &libraryPath = mediaLibraryPath());

    // Null when the media library cannot be loaded; errorString() then says why.
    std::unique_ptr<engine::AudioRecorder> createRecorder() override;

    QString errorString() const { return m_library.errorString(); }

private:
    engine::LazyLibrary m_library;
};

} // namespace veyra::host
