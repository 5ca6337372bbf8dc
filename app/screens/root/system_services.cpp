/*
 * Builds the running program's SystemServices from the desktop helpers and the engine's plugins.
 * The recorder, audio player and web view are made on demand by looking up the matching engine
 * plugin. The recorder and player throw a user-readable error when there is no plugin or it gives
 * no instance, while the web view answers null. The microphone check goes through the permission
 * plugin. Pictures come from a desktop file dialog awaited as a coroutine. Sound, tray and deep
 * links stay unset here.
 */
#include "screens/root/system_services.h"

#include "desktop/battery_optimization.h"
#include "desktop/external_link.h"
#include "desktop/foreground_service.h"
#include "desktop/notification_sound_service.h"
#include "engine/engine.h"
#include "engine/plugins/audio_playback_plugin.h"
#include "engine/plugins/audio_recording_plugin.h"
#include "engine/plugins/permission_plugin.h"
#include "screens/media_picker.h"
#include "screens/moments/moment_media_picker.h"
#include "screens/video/video_player_port_engine.h"
#include "utils/private_temp.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QSysInfo>

#include <stdexcept>

namespace veyra {

namespace {

std::unique_ptr<engine::AudioRecorder> createPluginRecorder()
{
    engine::AudioRecordingPlugin *plugin = engine::findPlugin<engine::AudioRecordingPlugin>();
    std::unique_ptr<engine::AudioRecorder> recorder = plugin ? plugin->createRecorder() : nullptr;
    // One error covers both cases, no recording plugin and a plugin that makes no recorder, so
    // callers see the same text either way.
    if (!recorder)
        throw std::runtime_error("这台电脑上无法录音");
    return recorder;
}

QCoro::Task<bool> askPluginMicrophone()
{
    engine::PermissionPlugin *permissions = engine::findPlugin<engine::PermissionPlugin>();
    // With no permission plugin, the microphone counts as allowed.
    if (!permissions)
        co_return true;
    const engine::PermissionStatus status
        = co_await permissions->request(QStringLiteral("microphone"));
    // Any status other than Granted answers false.
    co_return status == engine::PermissionStatus::Granted;
}

std::unique_ptr<engine::AudioPlayer> createPluginPlayer()
{
    engine::AudioPlaybackPlugin *plugin = engine::findPlugin<engine::AudioPlaybackPlugin>();
    std::unique_ptr<engine::AudioPlayer> player = plugin ? plugin->createPlayer() : nullptr;
    // Same rule as the recorder: no playback plugin and no player give the same readable error.
    if (!player)
        throw std::runtime_error("这台电脑上无法播放声音");
    return player;
}

// The file dialog of the desktop in place of a picture library, opened without a loop of its
// own. It cannot scale or recompress what it hands over.
QCoro::Task<std::optional<QString>> pickPictureFile(QWidget *place)
{
    // Held by QPointer because the dialog can be destroyed while the coroutine waits, for example
    // together with the window it is parented to.
    const QPointer<QFileDialog> dialog
        = new QFileDialog(place ? place->window() : nullptr, QStringLiteral("选择图片"),
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
    dialog->setObjectName(QStringLiteral("pictureFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // open() shows the dialog window-modal and returns at once, so the coroutine awaits finished
    // instead of blocking in exec().
    dialog->open();
    // result is the code that finished carries, compared below with QDialog::Accepted.
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // If the dialog was destroyed during the wait, nothing can be read, so no file is answered.
    if (!dialog)
        co_return std::nullopt;
    // Read before it goes: the answer is the dialog's own state.
    const QStringList files = dialog->selectedFiles();
    // deleteLater, not delete, because the dialog may still be delivering its finished signal.
    dialog->deleteLater();
    // A cancelled dialog and an accepted one with no selection both answer none; in ExistingFile
    // mode only the first path is used.
    if (result != QDialog::Accepted || files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

std::unique_ptr<engine::WebView> createPluginWebView(QWidget *parent)
{
    engine::WebViewPlugin *plugin = engine::findPlugin<engine::WebViewPlugin>();
    // No web view plugin answers null rather than throwing, unlike the recorder and player.
    if (!plugin)
        return nullptr;
    return plugin->createWebView(parent);
}

std::optional<QString> builtVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // A version made only of spaces counts as unknown: " " gives none, while "1.2.3" is returned
    // as it is, untrimmed.
    if (version.trimmed().isEmpty())
        return std::nullopt;
    return version;
}

} // namespace

SystemServices programSystemServices(Clock &clock)
{
    SystemServices services;
    services.openUrl = openExternalLink;
    // Goes through QGuiApplication's clipboard, so a QGuiApplication must exist when it is called.
    services.copyText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    services.openFile = openReceivedFile;
    services.temporaryFolder = privateTempFolder;
    // Both pickers are shared pointers, so every copy of these services uses the same picker
    // object.
    services.mediaPicker = std::make_shared<DialogMediaPicker>();
    services.createRecorder = createPluginRecorder;
    services.askMicrophone = askPluginMicrophone;
    services.createAudioPlayer = createPluginPlayer;
    // The voice download settings are built over the caller's clock, which is why
    // programSystemServices takes one.
    services.voiceCache = VoiceCache::_default(clock);
    services.videoPlayers
        = [](QWidget *viewParent) { return EngineVideoPlayerPort::create(viewParent); };
    services.momentMedia = std::make_shared<DialogMomentMediaPicker>();
    services.pickImage = pickPictureFile;
    services.createWebView = createPluginWebView;
    services.ringtones = [] { return SystemRingtoneService::list(); };
    services.foregroundRunning = [] { return ForegroundService::isRunning(); };
    services.batteryIgnoring = [] { return BatteryOptimization::isIgnoring(); };
    services.systemVersion = [] { return QSysInfo::prettyProductName(); };
    services.version = builtVersion;
    return services;
}

} // namespace veyra
