#pragma once

#include "desktop/received_file.h"
#include "engine/plugins/web_view_plugin.h"
#include "services/voice_cache.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace veyra {

class Clock;
class DeepLinkService;
class MediaPicker;
class MomentMediaPicker;
class NotificationSoundService;
class TrayService;
class VideoPlayerPort;
namespace engine {
class AudioPlayer;
class AudioRecorder;
} // namespace engine

// What the screens hand to the system and take from it: the browser, the clipboard, received
// files, the private temporary folder, the pickers, the microphone, the players, the sound, the
// tray, the web view and what the system says of itself. The root puts in the program's; a test
// puts in fakes for what its screens use. A member left unset counts as one that has nothing: a
// control that needs it stays disabled, a check answers false.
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
    // Where the post editor picks its pictures and videos.
    std::shared_ptr<MomentMediaPicker> momentMedia;
    // One picture chosen by the user from the picture library; none when nothing was chosen.
    // Throws when the picker cannot be shown.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *place)> pickImage;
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
    // A web view whose widget is a child of `parent`; null when the engine cannot give one.
    std::function<std::unique_ptr<engine::WebView>(QWidget *parent)> createWebView;
    // The notification sound.
    NotificationSoundService *sounds = nullptr;
    // The system's ringtones, each a map with "uri" and "title".
    std::function<QCoro::Task<QList<QVariantMap>>()> ringtones;
    // Its start failure is shown below the close-to-tray switch.
    TrayService *tray = nullptr;
    // The links the system hands the program; the main screen opens them.
    DeepLinkService *deepLinks = nullptr;
    // The keep-alive pieces the diagnostics page checks.
    std::function<QCoro::Task<bool>()> foregroundRunning;
    std::function<QCoro::Task<bool>()> batteryIgnoring;
    std::function<QString()> systemVersion;
    // The running program's version as built, build number included; none when unknown.
    std::function<std::optional<QString>()> version;
};

// The running program's hand-overs; voice downloads time out on `clock`. The process's sound,
// tray and links are left for the root to add (ShellServices::system()), so that a test can
// take these without making them.
SystemServices programSystemServices(Clock &clock);

} // namespace veyra
