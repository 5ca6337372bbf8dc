/*
 * Builds the store and runs the start with a stored sign-in. The constructor fills in missing
 * services with system defaults and hands the parts the REST client and the sign-in generation.
 * initialize() observes the lifecycle, opens the account store, loads the keep-alive choice,
 * installs the token refresher and, when a token is stored, calls startSignedIn(). That call loads
 * the profile, registers the device, applies keep-alive, connects the push channel and loads the
 * lists. After each await a QPointer to the store is checked, and in the signed-in run the
 * generation too, so a store that is gone or signed out meanwhile is left untouched. The push
 * channel and outbox are created on first use, and dispose() shuts both down.
 */
#include "providers/app_state.h"

#include "services/media_token_service.h"
#include "services/message_outbox.h"
#include "services/platform/data_protection.h"
#include "services/unified_account_service.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "utils/preference_store.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSysInfo>

#include <stdexcept>

namespace veyra {

namespace {

// The user's own opt-out; when it is true, keep-alive is off whatever kBackgroundKeepAliveKey
// holds.
const QString kKeepAliveUserDisabledKey = QStringLiteral("settings_keepalive_user_disabled");
const QString kBackgroundKeepAliveKey = QStringLiteral("settings_background_keepalive");

// Throws std::invalid_argument when any of the seven desktop services is missing, because none of
// them has a default. Every other service left empty gets its system instance or a default
// callable.
AppStateServices withDefaults(AppStateServices services)
{
    if (!services.keepAlive || !services.initSounds || !services.initNotifications
        || !services.showMessageNotification || !services.playNotificationSound
        || !services.updateBadge || !services.prefetchMedia)
        throw std::invalid_argument("AppState needs every desktop service");
    if (!services.protector)
        services.protector = &DataProtector::system();
    if (!services.clock)
        services.clock = &Clock::system();
    if (!services.random)
        services.random = &RandomSource::system();
    if (!services.wsConnector)
        services.wsConnector = WebSocketService::defaultConnector();
    if (!services.hostName)
        services.hostName = [] { return QSysInfo::machineHostName(); };
    // The default always yields a value, possibly an empty string, so callers' value_or fallbacks
    // only matter for injected callables.
    if (!services.appVersion) {
        services.appVersion
            = []() -> std::optional<QString> { return QCoreApplication::applicationVersion(); };
    }
    return services;
}

} // namespace

// Member order matters here. m_services is filled first, so m_ownLifecycle is created only when no
// lifecycle source was injected, and m_lifecycle then binds to whichever one exists. The parts
// take m_api and m_signInGeneration by reference, and both are declared before them. The mark-read
// callback calls ws() only when it is invoked, so building the store does not create the push
// channel.
AppState::AppState(AppStateServices services, QObject *parent)
    : QObject(parent)
    , m_services(withDefaults(std::move(services)))
    , m_ownLifecycle(m_services.lifecycle ? nullptr : std::make_unique<QtAppLifecycleSource>())
    , m_lifecycle(m_services.lifecycle ? *m_services.lifecycle : *m_ownLifecycle)
    , m_auth(*m_services.protector)
    , m_account(std::make_unique<AccountState>(m_api, m_signInGeneration))
    , m_devices(std::make_unique<DeviceStore>(m_api, m_signInGeneration))
    , m_conversations(
          std::make_unique<ConversationStore>(m_api, m_signInGeneration, m_services, prefs(),
              *m_account, *m_devices, [this](const QString &chatId) { ws().markRead(chatId); }))
    , m_display(std::make_unique<DisplayChoices>(prefs()))
    , m_events(std::make_unique<PushEventRouter>())
    , m_chatAlerts(*m_services.clock)
{
    // The REST client uses the same clock as the push channel and outbox, so an injected test
    // clock governs all three.
    m_api.setClock(*m_services.clock);
    // Push events reach the store only through the router, which _connectWs() attaches to the
    // channel.
    connect(m_events.get(), &PushEventRouter::pushed, this, &AppState::_onWsEvent);
}

// dispose() sets m_disposed, so an explicit dispose followed by destruction shuts things down only
// once.
AppState::~AppState()
{
    if (!m_disposed)
        dispose();
}

// The token getter and refresher are lambdas, so each connect reads the current token rather than
// the one present when the channel was created.
WebSocketService &AppState::ws()
{
    if (!m_ws) {
        m_ws = std::make_unique<WebSocketService>([this] { return m_auth.token(); },
            [this] { return m_api.refreshAuthToken(); }, *m_services.clock, *m_services.random,
            m_services.wsConnector);
    }
    return *m_ws;
}

// Created on first call and kept for the store's lifetime; dispose() closes it only if it exists.
MessageOutbox &AppState::outbox()
{
    if (!m_outbox)
        m_outbox = std::make_unique<MessageOutbox>(m_api, *m_services.clock);
    return *m_outbox;
}

// The pointer is tested before the generation is read, so a destroyed store is never dereferenced.
bool AppState::isCurrent(const QPointer<AppState> &self, quint64 generation)
{
    return self && self->m_signInGeneration.isCurrent(generation);
}

void AppState::newSignInGeneration()
{
    m_signInGeneration.advance();
    // A run of the earlier sign-in that is still in flight is nobody's to join.
    m_conversations->forgetRunsOfEarlierSignIn();
}

// An injected preference store, as tests use, replaces the process-wide instance for every read
// and write.
PreferenceStore &AppState::prefs() const
{
    return m_services.preferences ? *m_services.preferences : PreferenceStore::instance();
}

UnifiedAccountService &AppState::unifiedAccount() const
{
    return m_services.unifiedAccount ? *m_services.unifiedAccount
                                     : UnifiedAccountService::instance();
}

QCoro::Task<> AppState::initialize()
{
    QPointer self(this);
    // The connection is kept so that dispose() can cut it; until then every lifecycle change
    // reaches didChangeAppLifecycleState().
    m_lifecycleObserver = connect(&m_lifecycle, &AppLifecycleSource::stateChanged, this,
        &AppState::didChangeAppLifecycleState);
    // With injected preferences the account store opens synchronously; otherwise the open is
    // awaited.
    if (m_services.preferences)
        m_auth.initWith(*m_services.preferences);
    else
        co_await m_auth.init();
    if (!self)
        co_return;
    co_await loadBackgroundKeepAlive();
    if (!self)
        co_return;
    // From here on the REST client has refreshAuthToken() as its refresher; this is set before any
    // signed-in request is made.
    m_api.setTokenRefresher([this] { return refreshAuthToken(); });
    co_await m_services.initSounds();
    if (!self)
        co_return;
    co_await m_services.initNotifications();
    if (!self)
        co_return;

    const std::optional<QString> token = co_await m_auth.token();
    if (!self)
        co_return;
    // Without a stored token the start ends signed out, and nothing is connected.
    if (token)
        co_await startSignedIn(*token);
}

// The stored sign-in is tried as a whole: whatever fails on the way (the server unreachable, a
// malformed profile) clears the stored account, so the next screen is the sign-in screen.
QCoro::Task<> AppState::startSignedIn(QString token)
{
    QPointer self(this);
    // Taken before the first await. If login() or logout() advances the generation meanwhile,
    // isCurrent() fails and this run stops without touching state.
    const quint64 generation = m_signInGeneration.current();
    // Applied before the profile request, so that request already carries the bearer.
    applyAuthToken(token);
    bool signedIn = false;
    try {
        const ApiResponse profile = co_await m_api.getProfile();
        if (!isCurrent(self, generation))
            co_return;
        // A failed or empty profile answer leaves signedIn false, so it reaches the logout below
        // just as a thrown exception does.
        if (profile.isSuccess() && profile.data) {
            m_account->setCurrentUser(UserModel::fromJson(*profile.data));
            co_await _ensureDeviceRegistration();
            if (!isCurrent(self, generation))
                co_return;
            co_await _applyBackgroundKeepAlive();
            if (!isCurrent(self, generation))
                co_return;
            // The handler captures the QPointer, not this, so a reconnect request after the store
            // is gone does nothing.
            m_services.keepAlive->setReconnectHandler([self] {
                if (self)
                    startDetached(self->keepWsAlive(), QStringLiteral("AppState.keepWsAlive"));
            });
            reportKeepAliveStatus(QStringLiteral("connecting"));
            co_await _connectWs();
            if (!isCurrent(self, generation))
                co_return;
            startDetached(m_conversations->syncOfflineMessages(),
                QStringLiteral("AppState._syncOfflineMessages"));
            startDetached(m_conversations->refreshPendingFriends(),
                QStringLiteral("AppState.refreshPendingFriends"));
            // The lists are awaited and the syncs run detached, so signedIn becomes true only once
            // the conversation list has loaded.
            co_await m_conversations->refreshConversations();
            if (!isCurrent(self, generation))
                co_return;
            startDetached(m_devices->loadDevices(), QStringLiteral("AppState.loadDevices"));
            signedIn = true;
        }
    } catch (const std::exception &error) {
        qCInfo(lcStore) << "stored sign-in failed:" << error.what();
    } catch (...) {
        qCInfo(lcStore) << "stored sign-in failed";
    }
    // A stale run returns quietly. Only the current run that did not finish clears the stored
    // account, and only in the account store, not the parts.
    if (!isCurrent(self, generation) || signedIn)
        co_return;
    co_await m_auth.logout();
}

void AppState::applyAuthToken(const std::optional<QString> &token)
{
    m_api.setAccessToken(token);
    MediaTokenService::setToken(token);
    // ws() creates the push channel if it does not exist yet, so every caller of applyAuthToken()
    // brings the channel into being.
    ws().setAccessToken(token);
}

QCoro::Task<> AppState::loadBackgroundKeepAlive()
{
    const PreferenceStore &store = prefs();
    const bool userDisabled = store.getBool(kKeepAliveUserDisabledKey).value_or(false);
    const bool enabled = store.getBool(kBackgroundKeepAliveKey).value_or(true);
    // For example, with neither key stored the result is true; with the user opt-out stored as
    // true it is false even if the other key is true.
    m_backgroundKeepAlive = !userDisabled && enabled;
    co_return;
}

QCoro::Task<> AppState::_applyBackgroundKeepAlive()
{
    if (m_backgroundKeepAlive)
        co_await m_services.keepAlive->start();
    else
        co_await m_services.keepAlive->stop();
}

// With a stored device id, the server is asked first. Only a definite true (a known device) skips
// registration; a false or no answer registers again. Registration failures are logged and
// swallowed.
QCoro::Task<> AppState::_ensureDeviceRegistration()
{
    QPointer self(this);
    const std::optional<QString> deviceId = m_auth.deviceId();
    if (deviceId && !deviceId->isEmpty()) {
        const std::optional<bool> known = co_await m_devices->loadSelfDevice();
        if (!self || known == true)
            co_return;
    }
    try {
        co_await registerDevice();
    } catch (const std::exception &error) {
        // A device the server does not know yet only limits the device screens; the start goes on.
        qCInfo(lcStore) << "device registration failed:" << error.what();
    } catch (...) {
        qCInfo(lcStore) << "device registration failed";
    }
}

QCoro::Task<> AppState::registerDevice()
{
    QPointer self(this);
    const quint64 generation = m_signInGeneration.current();
    const QString installId = co_await m_auth.ensureInstallId();
    if (!self)
        co_return;
    QString deviceName = m_services.hostName();
    // An empty host name is replaced by a fixed fallback name, the same one _deviceInfoPayload()
    // uses.
    if (deviceName.isEmpty())
        deviceName = QStringLiteral("我的电脑");
    const QString appVersion = m_services.appVersion().value_or(QString());

    const ApiResponse response = co_await m_api.registerDevice(appVersion, deviceName, installId);
    // A stale run or a failed answer stores nothing.
    if (!isCurrent(self, generation) || !response.isSuccess() || !response.data)
        co_return;
    const Json &body = *response.data;
    // When the answer carries a new access token, the refresh token comes from the answer, then
    // from the store, then from an empty string. The pair is saved before it is applied, so later
    // requests and a restart both see it.
    if (const std::optional<QString> accessToken = json::lenientString(body, "access_token")) {
        std::optional<QString> refreshToken = json::lenientString(body, "refresh_token");
        if (!refreshToken)
            refreshToken = co_await m_auth.refreshToken();
        if (!self)
            co_return;
        co_await m_auth.saveTokens(*accessToken, refreshToken.value_or(QString()));
        if (!self)
            co_return;
        applyAuthToken(*accessToken);
    }
    // Saved whether or not the answer has a device id; a missing one is passed on as none.
    co_await m_auth.saveDeviceId(json::lenientString(body, "device_id"));
    if (!isCurrent(self, generation))
        co_return;
    const std::optional<Json> device = json::lenientObject(body, "device");
    // A missing device object clears this device in the device store.
    m_devices->setSelfDevice(device ? std::optional(DeviceModel::fromJson(*device)) : std::nullopt);
}

void AppState::dispose()
{
    // Set first, so lifecycle changes and keepWsAlive() that arrive later see it and do nothing.
    m_disposed = true;
    disconnect(m_lifecycleObserver);
    m_events->detach();
    // Checked directly rather than through outbox() or ws(), which would create the objects just
    // to close them.
    if (m_outbox)
        m_outbox->dispose();
    if (m_ws)
        m_ws->dispose();
    m_api.dispose();
}

} // namespace veyra
