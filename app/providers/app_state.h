#pragma once

#include "l10n.h"
#include "models/bot_model.h"
#include "models/conversation_model.h"
#include "models/device_model.h"
#include "models/user_model.h"
#include "providers/app_lifecycle.h"
#include "providers/app_state_services.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/websocket_service.h"
#include "theme/theme_data.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace veyra {

class ClockTimer;
class UnifiedAccountService;

// The one observable store of the signed-in account on this device. It owns the REST client, the
// account store and the push channel; it turns their answers and events into the state every
// screen reads, and announces each change with `changed()`. Screens read the fields through the
// getters and never write them. Everything runs on the UI thread.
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
    // The bearer of REST calls, media URLs and the next push connect. Notifies nobody.
    void applyAuthToken(const std::optional<QString> &token);
    QCoro::Task<> loadBackgroundKeepAlive();
    bool wsHealthy();
    std::optional<QDateTime> wsLastHeartbeatAt();

    // ---- Account (app_state_auth.cpp) ----

    bool isLoading() const { return m_isLoading; }
    // None on success, else the text for the user. A sign-in that fails after its answer was
    // stored removes it again, so the next start does not sign in silently.
    QCoro::Task<std::optional<QString>> login(QString loginId, QString password, bool rememberMe);
    // Creates the account without signing in. None on success, else the text for the user.
    QCoro::Task<std::optional<QString>> registerAccount(
        QString loginId, QString password, std::optional<QString> nickname);
    // Ends the signed-in run: the push channel, the keep-alive service, the stored account and
    // every draft; the display choices and the install id stay.
    QCoro::Task<> logout();
    // The sign-out after the forced sign-out dialog.
    QCoro::Task<> acknowledgeRevocation();
    const std::optional<UserModel> &currentUser() const { return m_currentUser; }
    bool backgroundKeepAlive() const { return m_backgroundKeepAlive; }

    // ---- Conversations and friend requests ----

    const QList<ConversationModel> &conversations() const { return m_conversations; }
    const std::optional<QString> &conversationsError() const { return m_conversationsError; }
    QList<Json> pendingFriendRequests() const { return m_pendingFriendRequests; }
    int friendsVersion() const { return m_friendsVersion; }
    const std::optional<QString> &lastFriendRequestKey() const { return m_lastFriendRequestKey; }
    // Device-sync chat id ("device_sync:" + user id) to the paired device's type, in the order
    // the pairings became known.
    const QList<QPair<QString, QString>> &pairedDeviceTypes() const { return m_pairedDeviceTypes; }
    const QHash<QString, bool> &onlineStatus() const { return m_onlineStatus; }
    // User id to nickname of the users typing in the chat now; empty when nobody is.
    QHash<QString, QString> getTypingUsers(const QString &chatId) const;
    int notificationsShown() const { return m_notificationsShown; }

    QCoro::Task<> refreshConversations();
    // Marks the chat read on the server and on the push channel, reloads the list when the chat
    // is in it, then updates the badge. A transport failure of the first step reaches the caller.
    QCoro::Task<> markRead(QString chatId);
    QCoro::Task<> refreshPendingFriends();
    std::optional<QString> getPairedDeviceType(const QString &chatId) const;
    QList<ConversationModel> normalizeDeviceSyncTitles(
        const QList<ConversationModel> &conversations) const;

    // ---- Devices and locks ----

    const std::optional<DeviceModel> &selfDevice() const { return m_selfDevice; }
    QList<DeviceModel> otherDevices() const { return m_otherDevices; }
    QList<UnlockRequestModel> unlockRequests() const { return m_unlockRequests; }
    const std::optional<QString> &devicesError() const { return m_devicesError; }
    const std::optional<QString> &revokedMessage() const { return m_revokedMessage; }
    const std::optional<UnlockRequestModel> &pendingUnlockPrompt() const
    {
        return m_pendingUnlockPrompt;
    }
    const std::optional<QString> &unlockRejectReason() const { return m_unlockRejectReason; }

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
    // The one-line multi-device status of the status strip.
    QString deviceStatusLineText() const;
    std::optional<DeviceModel> desktopPeer() const;

    // ---- Display choices and bots (app_state_display.cpp) ----

    Brightness themeMode() const { return m_themeMode; }
    const QString &fontFamily() const { return m_fontFamily; }
    double fontScale() const { return m_fontScale; }
    int fontSizeLevel() const { return m_fontSizeLevel; }
    AppLang lang() const { return m_lang; }
    const QList<BotModel> &bots() const { return m_bots; }
    const std::optional<QString> &botsError() const { return m_botsError; }

    // Preference writes are synchronous; a failed one throws after the field was set.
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

    // Font levels 0..3 and their text scales 0.85, 1.0, 1.15, 1.3.
    static int clampFontSizeLevel(qint64 level);
    // The level of a scale stored by an older version.
    static int fontSizeLevelForScale(double scale);
    static double fontScaleOfLevel(int level);

Q_SIGNALS:
    // The one notification: every change of the store ends in one emission.
    void changed();

private:
    struct OfflineSyncFlight;

    // ---- Start (app_state.cpp) ----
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
    void _restoreDeviceSyncChats();
    qint64 _totalUnread() const;
    void _updateBadge();
    void _prefetchMessageMedia(const Json &message);
    static std::optional<qint64> _messageMediaSize(const Json &message);
    QCoro::Task<> _syncOfflineMessages();
    QCoro::Task<> flyOfflineSync(std::shared_ptr<OfflineSyncFlight> flight);
    QCoro::Task<> runOfflineSync();
    std::optional<QString> offlineSyncMark() const;
    QCoro::Task<> announceOfflineMessages(QList<MessageModel> incoming);

    // ---- Devices (app_state_devices.cpp) ----
    void _maybeHandleRevoked(int statusCode, const std::optional<QString> &error);

    // ---- Device commands (app_state_devices.cpp) ----
    // Awaits one device command, then answers as afterDeviceCommand does.
    QCoro::Task<std::optional<QString>> runDeviceCommand(
        QCoro::Task<ApiResponse> command, QString failureText);
    QCoro::Task<std::optional<QString>> afterDeviceCommand(
        ApiResponse response, QString failureText);

    // ---- Push events (app_state_events.cpp) ----
    void _onWsEvent(const WsEvent &event);
    void dispatchWsEvent(WsEventType type, const Json &frame);
    QCoro::Task<> _handleNewMessageEvent(Json frame);
    void _showMessageNotification(const Json &frame);
    // Shows the toast and plays the sound, neither waited for.
    void showToast(MessageToast toast);
    std::optional<QString> _chatTypeOf(const std::optional<QString> &chatId) const;
    bool _isChatMuted(const std::optional<QString> &chatId) const;
    void _handleTypingEvent(const Json &frame);
    void _handleOnlineStatusEvent(const Json &frame);
    void _handleReadReceipt(const Json &frame);
    void _handlePairedDeviceOnline(const Json &frame);
    void _handlePairedDeviceOffline(const Json &frame);
    void _handleDeviceLocked(const Json &frame);
    void _handleDeviceUnlocked();
    void _handleDeviceUnlockRejected(const Json &frame);
    void _handleDeviceRevoked(const Json &frame);
    void _handleUnlockRequest(const Json &frame);
    QCoro::Task<> _handleFriendRequest(Json frame);
    void _handleFriendAccepted(const Json &frame);
    void _handleFriendListChanged();
    static std::optional<QString> _eventNickname(const Json &frame);
    std::optional<QString> _pendingFriendNickname(
        const QString &requestId, const QString &requesterId) const;
    void _handleChatRemoved(const Json &frame);
    void _handleGroupInfoUpdated(const Json &frame);

    AppStateServices m_services;
    std::unique_ptr<AppLifecycleSource> m_ownLifecycle;
    AppLifecycleSource &m_lifecycle;
    QMetaObject::Connection m_lifecycleObserver;

    ApiService m_api;
    AuthService m_auth;
    std::unique_ptr<WebSocketService> m_ws;
    QMetaObject::Connection m_wsSubscription;
    bool m_disposed = false;

    bool m_isLoading = false;
    std::optional<UserModel> m_currentUser;
    QList<ConversationModel> m_conversations;
    std::optional<QString> m_conversationsError;
    QList<BotModel> m_bots;
    std::optional<QString> m_botsError;
    int m_friendsVersion = 0;
    QSet<QString> m_seenFriendRequestKeys;
    QSet<QString> m_seenFriendAcceptKeys;
    std::optional<QString> m_lastFriendRequestKey;
    QList<Json> m_pendingFriendRequests;
    QList<QPair<QString, QString>> m_pairedDeviceTypes;
    QHash<QString, QHash<QString, QString>> m_typingUsers;
    // One removal per typing user, keyed by chat id and user id.
    QHash<QPair<QString, QString>, std::shared_ptr<ClockTimer>> m_typingTimers;
    QHash<QString, bool> m_onlineStatus;
    std::optional<DeviceModel> m_selfDevice;
    QList<DeviceModel> m_otherDevices;
    QList<UnlockRequestModel> m_unlockRequests;
    std::optional<QString> m_devicesError;
    std::optional<QString> m_revokedMessage;
    std::optional<UnlockRequestModel> m_pendingUnlockPrompt;
    std::optional<QString> m_unlockRejectReason;
    Brightness m_themeMode = Brightness::Light;
    QString m_fontFamily;
    double m_fontScale = 1.0;
    int m_fontSizeLevel = 1;
    AppLang m_lang = AppLang::zh;
    bool m_backgroundKeepAlive = true;
    int m_notificationsShown = 0;
    std::shared_ptr<OfflineSyncFlight> m_offlineSync;
};

} // namespace veyra
