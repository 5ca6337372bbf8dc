#pragma once

#include "screens/embed/diagnostic_services.h"
#include "screens/embed/embed_services.h"
#include "screens/settings/settings_services.h"
#include "screens/system_services.h"
#include "screens/update/update_prompt.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace veyra {

class AccountState;
class ApiService;
class AppLifecycleSource;
class AuthService;
class Clock;
class ConversationStore;
class DeepLinkService;
class DeviceStore;
class DisplayChoices;
class LocalMediaCache;
class MessageOutbox;
class MediaPictureLoader;
class MessageCenterUnread;
class MomentMediaPicker;
class Navigator;
class PreferenceStore;
class PushEventRouter;
class WebSocketService;
struct MediaImageServices;

// The steps of the signed-in run as a whole, which the application store takes itself: the
// start screen's start, sign-in, registration and sign-out. The root binds them to the store;
// each does nothing once the store is gone.
struct SessionCommands
{
    // Opens the stored sign-in, if any, and loads what it shows.
    std::function<QCoro::Task<>()> start;
    // None on success, else the text for the user.
    std::function<QCoro::Task<std::optional<QString>>(
        QString loginId, QString password, bool rememberMe)>
        login;
    std::function<QCoro::Task<std::optional<QString>>(
        QString loginId, QString password, std::optional<QString> nickname)>
        registerAccount;
    std::function<QCoro::Task<>()> logout;
    // The sign-out after the forced sign-out dialog.
    std::function<QCoro::Task<>()> acknowledgeRevocation;
    // How many message notifications the run has shown.
    std::function<int()> notificationsShown;
};

// What a screen may use, handed to it when it is built: the only door to services and state. A
// screen reaches every service through this, never through a store or a process-wide instance,
// and reads only the store parts named here. Everything it points to outlives every page.
struct ScreenContext
{
    ApiService *api = nullptr;
    // The stored sign-in: token, and whether one is kept.
    AuthService *auth = nullptr;
    // The parts of the application store: each holds its state and runs its own commands.
    AccountState *account = nullptr;
    ConversationStore *conversations = nullptr;
    DeviceStore *devices = nullptr;
    DisplayChoices *display = nullptr;
    // The push events of the signed-in run; a screen listens with itself as the receiver.
    PushEventRouter *events = nullptr;
    // Where the application stands towards the user.
    AppLifecycleSource *lifecycle = nullptr;
    // The sender of every message, with the pictures and videos on their way; made and bound to
    // the REST client on first use.
    std::function<MessageOutbox *()> outbox;
    SessionCommands session;
    // Made and bound to the store on first use.
    std::function<MessageCenterUnread *()> messageCenterUnread;
    // The push channel; screens listen to its events with themselves as the receiver.
    std::function<WebSocketService *()> pushEvents;
    Navigator *navigator = nullptr;
    Clock *clock = nullptr;
    PreferenceStore *preferences = nullptr;
    // Loads the configured server host from the preferences; throws when they cannot be read.
    std::function<QCoro::Task<>()> initConfig;
    UpdateServices update;
    // The notification sound, tray, chat backgrounds, picture picker and version of the settings.
    SettingsServices settings;
    // The partner container's web view, sign-on and browser; none means it has none of them.
    EmbedServices *embed = nullptr;
    // The diagnostics page's keep-alive checks, sound and system version.
    DiagnosticServices *diagnostics = nullptr;
    // The browser, received files, the private temporary folder, the pickers, the microphone
    // and the players.
    SystemServices system;
    // The program's media disk cache and HTTP client, as picture views use them.
    const MediaImageServices *media = nullptr;
    // The program's one loader of server pictures, which painted rows share.
    MediaPictureLoader *pictures = nullptr;
    // The local files of the media this device uploaded, which its own bubbles show.
    const LocalMediaCache *sentFiles = nullptr;
    // Where the post editor picks its pictures and videos.
    MomentMediaPicker *momentMedia = nullptr;
    // The links the system hands the program; the main screen opens them.
    DeepLinkService *deepLinks = nullptr;
};

} // namespace veyra
