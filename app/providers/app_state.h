#pragma once

#include "brightness.h"
#include "l10n.h"
#include "models/message_model.h"
#include "providers/account_state.h"
#include "providers/app_lifecycle.h"
#include "providers/app_state_services.h"
#include "providers/conversation_store.h"
#include "providers/device_store.h"
#include "providers/display_choices.h"
#include "providers/push_event_router.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/websocket_service.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

namespace veyra {

class MediaOutbox;
class UnifiedAccountService;

// The one observable store of the signed-in account on this device. It owns the REST client, the
// account store, the push channel and the media outbox; it turns their answers and events into
// the state every screen reads. That state lives in parts (account, conversations, devices,
// display choices), each with its own signal, all forwarded into `changed()`. Screens read the
// parts and never write them; the commands are here. Everything runs on the UI thread.
//
// The implementation is split by concern: app_state.cpp (construction, start, keep-alive, device
// registration, disposal), app_state_connection.cpp (token refresher, push connection, foreground
// return), app_state_auth.cpp (sign-in, registration, sign-out), app_state_conversations.cpp
// (conversation list, read marks, offline sync, friend requests), app_state_devices.cpp (device
// loads and commands), app_state_display.cpp (display choices, notification switches, bots),
// app_state_events.cpp (the push-event dispatcher and its handlers).
class AppState : public QObject
{
    Q_OBJECT

public:
    explicit AppState(AppStateServices services, QObject *parent = nullptr);
    ~AppState() override;

    // ---- Owned services ----

    ApiService &api() { return m_api; }
    AuthService &auth() { return m_auth; }
    // Created at first use.
    WebSocketService &ws();

    // ---- Start, token and push connection ----

    // Opens the account store and, with a stored sign-in, loads the profile, registers this
    // device, connects the push channel and loads the lists. Completes after one notification;
    // a sign-in that no longer works is cleared, never thrown.
    QCoro::Task<> initialize();
    // Stops observing, closes the push channel for good and closes the REST client.
    void dispose();
    void didChangeAppLifecycleState(AppLifecycleState state);
    // Where the application stands towards the user; screens that act on the foreground read it.
    AppLifecycleSource &lifecycle() { return m_lifecycle; }
    // The bearer of REST calls, media URLs and the next push connect. Notifies nobody.
    void applyAuthToken(const std::optional<QString> &token);
    QCoro::Task<> loadBackgroundKeepAlive();
    bool wsHealthy();
    std::optional<QDateTime> wsLastHeartbeatAt();

    // ---- The parts ----

    // The signed-in account's profile and bots.
    const AccountState &account() const { return *m_account; }
    // The conversation list and what the push channel adds to it.
    const ConversationStore &conversations() const { return *m_conversations; }
    // This device and the account's other devices.
    const DeviceStore &devices() const { return *m_devices; }
    // Theme, fonts, text size and language.
    const DisplayChoices &display() const { return *m_display; }
    // The push events of the signed-in run.
    PushEventRouter &events() { return *m_events; }
    // Created at first use, bound to the REST client.
    MediaOutbox &outbox();

    // ---- Account (app_state_auth.cpp) ----

    bool isLoading() const { return m_isLoading; }
    // None on success, else the text for the user. A sign-in that fails after its answer was
    // stored removes it again, so the next start does not sign in silently.
    QCoro::Task<std::optional<QString>> login(QString loginId, QString password, bool rememberMe);
    // Creates the account without signing in. None on success, else the text for the user.
    QCoro::Task<std::optional<QString>> registerAccount(
        QString loginId, QString password, std::optional<QString> nickname);
    // Ends the signed-in run: the push channel, the keep-alive service, the stored account and
    // every draft; the display choices and the install id stay. Answers of the run that arrive
    // later change nothing.
    QCoro::Task<> logout();
    // The sign-out after the forced sign-out dialog.
    QCoro::Task<> acknowledgeRevocation();
    bool backgroundKeepAlive() const { return m_backgroundKeepAlive; }
    int notificationsShown() const { return m_notificationsShown; }

    // ---- Conversations and friend requests (app_state_conversations.cpp) ----

    QCoro::Task<> refreshConversations();
    // Marks the chat read on the server and on the push channel, reloads the list when the chat
    // is in it, then updates the badge. A transport failure of the first step reaches the caller.
    QCoro::Task<> markRead(QString chatId);
    QCoro::Task<> refreshPendingFriends();

    // ---- Devices and locks (app_state_devices.cpp) ----

    // True when the server knows this device, false when it answered without one, none on any
    // failure.
    QCoro::Task<std::optional<bool>> loadSelfDevice();
    QCoro::Task<> loadDevices();

    // Device commands: each reloads the device list, whatever the answer, and answers none on
    // success, else the server's text or the command's own. A transport failure reaches the
    // caller, and the reload is then skipped.
    QCoro::Task<std::optional<QString>> lockDevice(QString deviceId);
    QCoro::Task<std::optional<QString>> unlockDevice(QString deviceId);
    QCoro::Task<std::optional<QString>> remoteLogoutDevice(QString deviceId);
    QCoro::Task<std::optional<QString>> renameDevice(QString deviceId, QString newName);
    QCoro::Task<std::optional<QString>> setDeviceMute(
        std::optional<QString> deviceId, bool allDevices, bool muted);
    QCoro::Task<std::optional<QString>> resolveUnlockRequest(
        QString requestId, bool approve, std::optional<QString> reason = std::nullopt);
    // Asks the account's other devices to unlock this one; reloads this device afterwards.
    QCoro::Task<std::optional<QString>> requestUnlock(std::optional<QString> note);
    void dismissUnlockPrompt();
    // The one-line multi-device status of the status strip: this device, the other devices, and
    // a paired phone known only from a push event.
    QString deviceStatusLineText() const;

    // ---- Display choices and bots (app_state_display.cpp) ----

    // Preference writes are synchronous; a failed one throws after the choice was set.
    void setThemeMode(Brightness mode);
    QCoro::Task<> loadFontPrefs();
    // An empty family means the default font and removes the stored choice.
    QCoro::Task<> setFontFamily(QString family);
    QCoro::Task<> setFontSizeLevel(int level);
    QCoro::Task<> setLang(AppLang lang);
    // True only when the server answered 200; the current user's switches change in place then.
    QCoro::Task<bool> setNotifyGlobals(bool groupSwitch, bool privateSwitch);
    void updateLocalAvatar(const QString &url);
    QCoro::Task<> loadBots();

Q_SIGNALS:
    // Every change of any part ends in one emission; a screen that shows one part listens to
    // that part's own signal instead.
    void changed();

private:
    struct Flight;

    // ---- Start (app_state.cpp) ----
    // True while the store lives and the sign-in a load started under is still the current one.
    // Static, so that a gone store is never touched to ask.
    static bool isCurrent(const QPointer<AppState> &self, quint64 generation);
    // Starts a new generation: whatever is still in flight lands nowhere.
    void newSignInGeneration();
    // Emits changed() once for everything the action changes in the parts.
    template<typename Action> void changeOnce(Action action)
    {
        m_holdChanged = true;
        action();
        m_holdChanged = false;
        Q_EMIT changed();
    }
    QCoro::Task<> startSignedIn(QString token);
    QCoro::Task<> _ensureDeviceRegistration();
    QCoro::Task<> registerDevice();
    QCoro::Task<> _applyBackgroundKeepAlive();
    PreferenceStore &prefs() const;
    UnifiedAccountService &unifiedAccount() const;

    // ---- Account (app_state_auth.cpp) ----
    void setLoading(bool loading);
    Json _deviceInfoPayload(const QString &installId) const;
    QCoro::Task<> abandonSignIn();
    QCoro::Task<> loadSelfDeviceDetached();

    // ---- Token and push connection (app_state_connection.cpp) ----
    QCoro::Task<std::optional<QString>> refreshAuthToken();
    QCoro::Task<> _connectWs();
    QCoro::Task<> onWsConnected();
    // Revives the push channel unless it is healthy, then tells the keep-alive service how it
    // stands.
    QCoro::Task<> keepWsAlive();
    void reportKeepAliveStatus(const QString &state);

    // ---- Conversations and offline sync (app_state_conversations.cpp) ----
    QCoro::Task<> _loadConversations();
    QCoro::Task<> flyConversationReload(std::shared_ptr<Flight> reload);
    // One load of the list; never fails to its caller.
    QCoro::Task<> reloadConversations(quint64 generation);
    void _prefetchMessageMedia(const MessageModel &message, std::optional<qint64> mediaSize);
    QCoro::Task<> _syncOfflineMessages();
    QCoro::Task<> flyOfflineSync(std::shared_ptr<Flight> flight);
    QCoro::Task<> runOfflineSync(quint64 generation);
    std::optional<QString> offlineSyncMark() const;
    QCoro::Task<> announceOfflineMessages(QList<MessageModel> incoming, quint64 generation);
    // A message reaches the store twice when it arrives live and an offline sync that runs
    // later still finds it (or the other way round); only the first road announces it. True for
    // an id not announced before (and for none), which then counts as announced.
    bool firstAnnouncement(const std::optional<QString> &messageId);

    // ---- Devices (app_state_devices.cpp) ----
    void _maybeHandleRevoked(int statusCode, const std::optional<QString> &error);

    // ---- Device commands (app_state_devices.cpp) ----
    // Awaits one device command, then answers as afterDeviceCommand does.
    QCoro::Task<std::optional<QString>> runDeviceCommand(
        QCoro::Task<ApiResponse> command, QString failureText);
    QCoro::Task<std::optional<QString>> afterDeviceCommand(
        ApiResponse response, QString failureText);

    // ---- Push events (app_state_events.cpp) ----
    void _onWsEvent(const PushEvent &event);
    QCoro::Task<> _handleNewMessageEvent(push::NewMessage event);
    void _showMessageNotification(const MessageModel &message);
    // Shows the toast and plays the sound, neither waited for.
    void showToast(MessageToast toast);
    void _handleAuthFailed(const push::AuthFailed &event);
    void _handleTypingEvent(const push::Typing &event);
    void _handleOnlineStatusEvent(const push::OnlineStatus &event);
    void _handleReadReceipt(const push::ReadReceipt &event);
    void _handlePairedDeviceOnline(const push::PairedDeviceOnline &event);
    void _handlePairedDeviceOffline(const push::PairedDeviceOffline &event);
    void _handleDeviceLocked(const push::DeviceLocked &event);
    void _handleDeviceUnlocked();
    void _handleDeviceUnlockRejected(const push::DeviceUnlockRejected &event);
    void _handleDeviceRevoked(const push::DeviceRevoked &event);
    void _handleUnlockRequest(const push::UnlockRequest &event);
    QCoro::Task<> _handleFriendRequest(push::FriendRequest event);
    void _handleFriendAccepted(const push::FriendAccepted &event);
    void _handleFriendListChanged();
    void _handleChatRemoved(const push::ChatRemoved &event);
    void _handleGroupInfoUpdated(const push::GroupInfoUpdated &event);

    AppStateServices m_services;
    std::unique_ptr<AppLifecycleSource> m_ownLifecycle;
    AppLifecycleSource &m_lifecycle;
    QMetaObject::Connection m_lifecycleObserver;

    ApiService m_api;
    AuthService m_auth;
    std::unique_ptr<WebSocketService> m_ws;
    std::unique_ptr<MediaOutbox> m_outbox;
    bool m_disposed = false;

    // Parented to the store, so they go with it.
    AccountState *m_account;
    ConversationStore *m_conversations;
    DeviceStore *m_devices;
    DisplayChoices *m_display;
    PushEventRouter *m_events;
    // While set, the parts' own signals do not reach changed(): a sign-out that empties three
    // parts notifies once.
    bool m_holdChanged = false;

    // Raised when a sign-in starts and when one ends. Every load and sync carries the value it
    // started under and drops its answer when the value moved on.
    quint64 m_signInGeneration = 0;
    bool m_isLoading = false;
    bool m_backgroundKeepAlive = true;
    int m_notificationsShown = 0;
    std::shared_ptr<Flight> m_offlineSync;
    // The conversation reload under way, with the one waiting for it in its `next`.
    std::shared_ptr<Flight> m_conversationReload;
    // A locked device's sync is refused: after one refusal it waits for the unlock event.
    bool m_offlineSyncWaitsForUnlock = false;
    // The ids of the latest messages announced, newest last, and the same as a set.
    std::deque<QString> m_announcedOrder;
    QSet<QString> m_announced;
    static constexpr qsizetype kAnnouncedKept = 1000;
};

} // namespace veyra
