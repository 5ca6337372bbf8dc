#pragma once

#include "engine/lazy_library.h"
#include "engine/plugins/audio_playback_plugin.h"
#include "engine/plugins/audio_recording_plugin.h"
#include "engine/plugins/video_playback_plugin.h"

// What the media library exports: one factory per player or recorder, looked up by name when the
// library is loaded. Each answers an object owned by the caller.
namespace veyra::host {

using CreateAudioPlayerFunction = engine::AudioPlayer *(*)();
using CreateAudioRecorderFunction = engine::AudioRecorder *(*)();
// The video widget is a child of parent.
using CreateVideoPlayerFunction = engine::VideoPlayer *(*)(QWidget *parent);

inline constexpr char kCreateAudioPlayerSymbol[] = "veyraCreateAudioPlayer";
inline constexpr char kCreateAudioRecorderSymbol[] = "veyraCreateAudioRecorder";
inline constexpr char kCreateVideoPlayerSymbol[] = "veyraCreateVideoPlayer";

// The library beside the program: data/media.so.
inline QString mediaLibraryPath()
{
    return engine::LazyLibrary::inDataFolder(QStringLiteral("media.so"));
}

} // namespace veyra::host
