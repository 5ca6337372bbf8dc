#include "screens/system_services.h"

#include "desktop/external_link.h"
#include "engine/engine.h"
#include "engine/plugins/audio_playback_plugin.h"
#include "engine/plugins/audio_recording_plugin.h"
#include "engine/plugins/permission_plugin.h"
#include "screens/chat/video_player_port_engine.h"
#include "screens/media_picker.h"
#include "utils/private_temp.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

namespace veyra {

namespace {

std::unique_ptr<engine::AudioRecorder> createPluginRecorder()
{
    engine::AudioRecordingPlugin *plugin = engine::findPlugin<engine::AudioRecordingPlugin>();
    std::unique_ptr<engine::AudioRecorder> recorder = plugin ? plugin->createRecorder() : nullptr;
    if (!recorder)
        throw std::runtime_error("这台电脑上无法录音");
    return recorder;
}

QCoro::Task<bool> askPluginMicrophone()
{
    engine::PermissionPlugin *permissions = engine::findPlugin<engine::PermissionPlugin>();
    if (!permissions)
        co_return true;
    const engine::PermissionStatus status
        = co_await permissions->request(QStringLiteral("microphone"));
    co_return status == engine::PermissionStatus::Granted;
}

std::unique_ptr<engine::AudioPlayer> createPluginPlayer()
{
    engine::AudioPlaybackPlugin *plugin = engine::findPlugin<engine::AudioPlaybackPlugin>();
    std::unique_ptr<engine::AudioPlayer> player = plugin ? plugin->createPlayer() : nullptr;
    if (!player)
        throw std::runtime_error("这台电脑上无法播放声音");
    return player;
}

} // namespace

SystemServices SystemServices::system(Clock &clock)
{
    SystemServices services;
    services.openUrl = openExternalLink;
    services.copyText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    services.openFile = openReceivedFile;
    services.temporaryFolder = privateTempFolder;
    services.mediaPicker = std::make_shared<DialogMediaPicker>();
    services.createRecorder = createPluginRecorder;
    services.askMicrophone = askPluginMicrophone;
    services.createAudioPlayer = createPluginPlayer;
    services.voiceCache = VoiceCache::_default(clock);
    services.videoPlayers
        = [](QWidget *viewParent) { return EngineVideoPlayerPort::create(viewParent); };
    return services;
}

} // namespace veyra
