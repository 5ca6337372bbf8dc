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
#include "providers/notify_policy.h"
#include "providers/push_event_router.h"
#include "providers/sign_in_generation.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/websocket_service.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace veyra {

class MessageOutbox;
class UnifiedAccountService;

// The one store of the signed-in account on this device. It owns the REST client, the account
// store, the push channel and the outbox, and the parts that hold the state every screen
// reads (account, conversations, devices, display choices). Each part runs its own commands and
// has its own signal; the store starts and stops the signed-in run, keeps the sign-in generation
// and hands the push events to the parts. Everything runs on the UI thread.
//
// The implementation is split by concern: app_state.cpp (construction, start, keep-alive, device
// registration, disposal), app_state_connection.cpp (token refresher, push connection, foreground
// return), app_state_auth.cpp (sign-in, registration, sign-out), app_state_events.cpp (the
// push-event dispatcher and its handlers).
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
    // device, connects the push channel and loads the lists. A sign-in that no longer works is
    // cleared, never thrown.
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
    AccountState &account() const { return *m_account; }
    // The conversation list and what the push channel adds to it.
    ConversationStore &conversations() const { return *m_conversations; }
    // This device and the account's other devices.
    DeviceStore &devices() const { return *m_devices; }
    // Theme, fonts, text size and language.
    DisplayChoices &display() const { return *m_display; }
    // The push events of the signed-in run.
    PushEventRouter &events() { return *m_events; }
    // Created at first use, bound to the REST client.
    MessageOutbox &outbox();

    // ---- Account (app_state_auth.cpp) ----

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

private:
    // ---- Start (app_state.cpp) ----
    // True while the store lives and the sign-in a load started under is still the current one.
    // Static, so that a gone store is never touched to ask.
    static bool isCurrent(const QPointer<AppState> &self, quint64 generation);
    // Starts a new generation: whatever is still in flight lands nowhere.
    void newSignInGeneration();
    QCoro::Task<> startSignedIn(QString token);
    QCoro::Task<> _ensureDeviceRegistration();
    QCoro::Task<> registerDevice();
    QCoro::Task<> _applyBackgroundKeepAlive();
    PreferenceStore &prefs() const;
    UnifiedAccountService &unifiedAccount() const;

    // ---- Account (app_state_auth.cpp) ----
    Json _deviceInfoPayload(const QString &installId) const;
    QCoro::Task<> abandonSignIn();

    // ---- Token and push connection (app_state_connection.cpp) ----
    QCoro::Task<std::optional<QString>> refreshAuthToken();
    QCoro::Task<> _connectWs();
    QCoro::Task<> onWsConnected();
    // Revives the push channel unless it is healthy, then tells the keep-alive service how it
    // stands.
    QCoro::Task<> keepWsAlive();
    void reportKeepAliveStatus(const QString &state);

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
    std::unique_ptr<MessageOutbox> m_outbox;
    bool m_disposed = false;

    SignInGeneration m_signInGeneration;
    // After the services and the generation they use, so they go first.
    std::unique_ptr<AccountState> m_account;
    std::unique_ptr<DeviceStore> m_devices;
    std::unique_ptr<ConversationStore> m_conversations;
    std::unique_ptr<DisplayChoices> m_display;
    std::unique_ptr<PushEventRouter> m_events;

    bool m_backgroundKeepAlive = true;
    int m_notificationsShown = 0;
    ChatAlertWindow m_chatAlerts;
};

} // namespace veyra
