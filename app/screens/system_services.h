#pragma once

#include "desktop/received_file.h"
#include "services/voice_cache.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace veyra {

class Clock;
class MediaPicker;
class VideoPlayerPort;
namespace engine {
class AudioPlayer;
class AudioRecorder;
} // namespace engine

// What the screens hand to the system and take from it: the browser, the clipboard, received
// files, the private temporary folder, the pickers, the microphone and the players. The root puts
// in the program's; a test puts in fakes for what its screens use.
struct SystemServices
{
    // Hands an http or https address to the system's browser; false when nothing took it.
    std::function<bool(const QUrl &url)> openUrl;
    // Puts a text on the system's clipboard.
    std::function<void(const QString &text)> copyText;
    // Hands a downloaded file to the system: opened when its type may be and it carries the mark
    // of a download (`marked`), else shown in its folder.
    std::function<ReceivedFileOutcome(const QString &file, bool marked)> openFile;
    // The private per-user folder for temporary files; none when it cannot be had.
    std::function<std::optional<QString>()> temporaryFolder;
    // Where the pictures, videos and files a chat sends, and new avatars, are picked.
    std::shared_ptr<MediaPicker> mediaPicker;
    // Made at the first press, so the media stack loads only when someone records. Throws with
    // a text the user can read when recording is not available here.
    std::function<std::unique_ptr<engine::AudioRecorder>()> createRecorder;
    // True when the microphone may be used.
    std::function<QCoro::Task<bool>()> askMicrophone;
    // Made at the first tap on a voice message; throws with a text the user can read when nothing
    // can play here.
    std::function<std::unique_ptr<engine::AudioPlayer>()> createAudioPlayer;
    // How voice messages are downloaded for playing, and where they are kept.
    VoiceCache::Settings voiceCache;
    // Makes the player of one video load, its surface a child of the given widget; null when this
    // program cannot play video.
    std::function<std::unique_ptr<VideoPlayerPort>(QWidget *viewParent)> videoPlayers;

    // The running program's; voice downloads time out on `clock`.
    static SystemServices system(Clock &clock);
};

} // namespace veyra
