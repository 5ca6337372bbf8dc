/*
 * Exports the three C-linkage factories by which the media library is looked up. Each returns a
 * new Qt-backed object that the caller owns.
 */
#include "host/media/media_library.h"

#include "host/media/qt_audio_player.h"
#include "host/media/qt_audio_recorder.h"
#include "host/media/qt_video_player.h"

#include <type_traits>

using veyra::host::CreateAudioPlayerFunction;
using veyra::host::CreateAudioRecorderFunction;
using veyra::host::CreateVideoPlayerFunction;

extern "C" Q_DECL_EXPORT veyra::engine::AudioPlayer *veyraCreateAudioPlayer()
{
    // Fails the build if this function's signature drifts from the pointer type that the loader
    // casts the resolved symbol to.
    static_assert(std::is_same_v<decltype(&veyraCreateAudioPlayer), CreateAudioPlayerFunction>);
    return new veyra::host::QtAudioPlayer;
}

extern "C" Q_DECL_EXPORT veyra::engine::AudioRecorder *veyraCreateAudioRecorder()
{
    static_assert(std::is_same_v<decltype(&veyraCreateAudioRecorder), CreateAudioRecorderFunction>);
    return new veyra::host::QtAudioRecorder;
}

extern "C" Q_DECL_EXPORT veyra::engine::VideoPlayer *veyraCreateVideoPlayer(QWidget *parent)
{
    static_assert(std::is_same_v<decltype(&veyraCreateVideoPlayer), CreateVideoPlayerFunction>);
    return new veyra::host::QtVideoPlayer(parent);
}
