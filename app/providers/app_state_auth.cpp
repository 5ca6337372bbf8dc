/*
 * Sign-in, account creation and sign-out. login() starts a new sign-in generation, sends a
 * description of this device with the credentials, stores the answer and then repeats the
 * signed-in start itself (keep-alive, push channel, lists). Any exception on the way becomes a
 * network error text, and if the answer was already stored, abandonSignIn() removes it again.
 * logout() stops the push channel and keep-alive, then clears the token, the stored account,
 * drafts, voice cache, the partner account and the parts. After each await the QPointer is
 * checked, and none is returned once the store is gone.
 */
#include "providers/app_state.h"
#include "providers/draft_store.h"
#include "services/unified_account_service.h"
#include "services/voice_cache.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/log_categories.h"
#include "utils/private_temp.h"

#include <QPointer>

#include <exception>

namespace veyra {

namespace {

// Prefixes the exception's text with a fixed network-error label, for display to the user.
QString networkError(std::exception_ptr failure)
{
    return QStringLiteral("网络错误: ") + exceptionText(failure);
}

} // namespace

// A throwing version callable is reported and the payload goes out without app_version. A blank
// version is left out too: " 1.2 " becomes "1.2", while "  " is omitted.
Json AppState::_deviceInfoPayload(const QString &installId) const
{
    QString version;
    try {
        version = m_services.appVersion().value_or(QString()).trimmed();
    } catch (...) {
        reportError(QStringLiteral("AppState._deviceInfoPayload"), std::current_exception());
    }
    QString deviceName = m_services.hostName();
    if (deviceName.isEmpty())
        deviceName = QStringLiteral("我的电脑");
    Json payload {
        { "install_id", installId.toStdString() },
        { "device_type", "desktop" },
        { "device_name", deviceName.toStdString() },
        { "platform", "windows" },
    };
    if (!version.isEmpty())
        payload["app_version"] = version.toStdString();
    return payload;
}

QCoro::Task<std::optional<QString>> AppState::login(
    QString loginId, QString password, bool rememberMe)
{
    QPointer self(this);
    // Earlier start runs stop at their next isCurrent() check, so they cannot write into this
    // sign-in.
    newSignInGeneration();
    m_account->setLoading(true);
    bool stored = false;
    std::optional<QString> result;
    std::exception_ptr failure;
    try {
        const QString installId = co_await m_auth.ensureInstallId();
        if (!self)
            co_return std::nullopt;
        Json device = _deviceInfoPayload(installId);
        const ApiResponse response
            = co_await m_api.login(loginId, password, rememberMe, std::move(device));
        if (!self)
            co_return std::nullopt;
        // The server's error text wins; the fixed failure text is used only when the answer has
        // none.
        if (!response.isSuccess() || !response.data) {
            result = response.errorOr(QStringLiteral("登录失败"));
        } else {
            const Json body = *response.data;
            // Read before anything is stored, so a malformed id fails with nothing written.
            const std::optional<QString> deviceId = json::optString(body, "device_id");
            co_await m_auth.saveLogin(body);
            // Set right after saving, so a throw at any later step makes the failure path abandon
            // the stored sign-in.
            stored = true;
            if (!self)
                co_return std::nullopt;
            co_await m_auth.saveDeviceId(deviceId);
            if (!self)
                co_return std::nullopt;
            startDetached(unifiedAccount().capture(loginId, password),
                QStringLiteral("AppState.login.capture"));
            // Devices of any earlier account are dropped before the new token is applied.
            m_devices->clearForSignIn();
            applyAuthToken(co_await m_auth.token());
            if (!self)
                co_return std::nullopt;
            // The user comes from the account store, which was just filled from the login answer,
            // not from a profile request.
            m_account->setCurrentUser(m_auth.currentUser());
            co_await _applyBackgroundKeepAlive();
            if (!self)
                co_return std::nullopt;
            co_await _connectWs();
            if (!self)
                co_return std::nullopt;
            startDetached(m_conversations->syncOfflineMessages(),
                QStringLiteral("AppState._syncOfflineMessages"));
            startDetached(m_conversations->refreshPendingFriends(),
                QStringLiteral("AppState.refreshPendingFriends"));
            co_await m_conversations->refreshConversations();
            if (!self)
                co_return std::nullopt;
            startDetached(m_devices->reloadSelfDevice(), QStringLiteral("AppState.loadSelfDevice"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    // A thrown failure overrides any result, so a sign-in half done reports a network error.
    if (failure) {
        result = networkError(failure);
        // A half-finished sign-in must not come back as a silent sign-in at the next start.
        if (stored)
            co_await abandonSignIn();
        if (!self)
            co_return std::nullopt;
    }
    // Loading is reset on every path where the store survives; the early returns skip it only
    // because the store is gone.
    m_account->setLoading(false);
    co_return result;
}

QCoro::Task<> AppState::abandonSignIn()
{
    QPointer self(this);
    // The new generation makes the failed sign-in's detached syncs and loads land nowhere.
    newSignInGeneration();
    if (m_ws)
        m_ws->disconnect();
    m_events->detach();
    applyAuthToken(std::nullopt);
    m_account->setCurrentUser(std::nullopt);
    // A failing logout in the account store is reported but does not stop the partner-account
    // clear below.
    try {
        co_await m_auth.logout();
    } catch (...) {
        reportError(QStringLiteral("AppState.login.abandon"), std::current_exception());
    }
    if (!self)
        co_return;
    // The partner-account capture started with the sign-in; its sealed password and tokens
    // belong to a sign-in that did not happen.
    startDetached(
        unifiedAccount().clear(), QStringLiteral("AppState.login.abandon.unifiedAccount"));
}

// No generation change and no token: account creation leaves the current state alone and only
// reports the outcome.
QCoro::Task<std::optional<QString>> AppState::registerAccount(
    QString loginId, QString password, std::optional<QString> nickname)
{
    QPointer self(this);
    m_account->setLoading(true);
    std::optional<QString> result;
    try {
        const ApiResponse response
            = co_await m_api.registerAccount(loginId, std::move(nickname), password);
        if (!self)
            co_return std::nullopt;
        if (!response.isSuccess() || !response.data)
            result = response.errorOr(QStringLiteral("注册失败"));
    } catch (...) {
        result = networkError(std::current_exception());
    }
    if (!self)
        co_return std::nullopt;
    m_account->setLoading(false);
    co_return result;
}

QCoro::Task<> AppState::logout()
{
    QPointer self(this);
    newSignInGeneration();
    // ws() is used instead of m_ws, so the disconnect is issued even if the channel did not exist
    // yet.
    ws().disconnect();
    co_await m_services.keepAlive->stop();
    if (!self)
        co_return;
    // The token is cleared before the account store, so requests made during the awaits below are
    // sent without a bearer.
    applyAuthToken(std::nullopt);
    co_await m_auth.logout();
    if (!self)
        co_return;
    DraftStore::clearAll(prefs());
    VoiceCache::clearAll(privateTempFolder());
    startDetached(unifiedAccount().clear(), QStringLiteral("AppState.logout.unifiedAccount"));

    // The parts are cleared last, after the stored state, and the badge is reset to zero.
    m_services.updateBadge(0);
    m_account->clear();
    m_conversations->clear();
    m_devices->clear();
}

QCoro::Task<> AppState::acknowledgeRevocation()
{
    // The revocation notice is cleared first, so the dialog does not come back after the sign-out.
    m_devices->setRevokedMessage(std::nullopt);
    co_await logout();
}

} // namespace veyra
