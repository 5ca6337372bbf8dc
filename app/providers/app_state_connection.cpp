/*
 * Keeps the bearer token fresh and the push channel up. refreshAuthToken() trades the stored
 * refresh token for a new pair and signs the stored account out only on a definite refusal.
 * _connectWs() attaches the event router to the channel and starts the connect detached, and
 * onWsConnected() syncs after each connect. When the app comes back to the foreground while signed
 * in, offline messages are synced and keepWsAlive() revives the channel and reports its state to
 * the keep-alive service.
 */
#include "providers/app_state.h"
#include "utils/err.h"
#include "utils/log_categories.h"

#include <QPointer>

namespace veyra {

namespace {

// The answers by which the server refuses a refresh token for good. Anything else (a busy or
// failing server, a rate limit) says nothing about the token, so the account stays.
bool refusesRefreshToken(int statusCode)
{
    // For example, 401 signs the account out, while 429 or 503 leaves it stored.
    return statusCode == 400 || statusCode == 401 || statusCode == 403;
}

} // namespace

// Returns none without any request when no refresh token is stored.
QCoro::Task<std::optional<QString>> AppState::refreshAuthToken()
{
    QPointer self(this);
    const std::optional<QString> refreshToken = co_await m_auth.refreshToken();
    if (!self || !refreshToken)
        co_return std::nullopt;
    const ApiResponse response = co_await m_api.refreshToken(*refreshToken);
    if (!self)
        co_return std::nullopt;
    if (response.isSuccess() && response.data) {
        const std::optional<QString> accessToken
            = json::lenientString(*response.data, "access_token");
        if (accessToken) {
            // When the server does not send a new refresh token, the old one is kept.
            const QString nextRefresh
                = json::lenientString(*response.data, "refresh_token").value_or(*refreshToken);
            co_await m_auth.saveTokens(*accessToken, nextRefresh);
            if (!self)
                co_return std::nullopt;
            applyAuthToken(*accessToken);
            co_return std::optional<QString>(*accessToken);
        }
    }
    // A successful answer without an access token also ends up here; unless its status is one of
    // the three, the account stays.
    if (refusesRefreshToken(response.statusCode)) {
        qCInfo(lcStore) << "refresh token refused with status" << response.statusCode
                        << "- signing the stored account out";
        // Only the stored account is cleared; the parts and the token already applied are left as
        // they are.
        co_await m_auth.logout();
    } else {
        qCInfo(lcStore) << "token refresh answered" << response.statusCode
                        << "- the stored account stays";
    }
    co_return std::nullopt;
}

QCoro::Task<> AppState::_connectWs()
{
    QPointer self(this);
    // Detaching first means repeated connects never attach the router to the channel twice.
    m_events->detach();
    const std::optional<QString> token = co_await m_auth.token();
    if (!self)
        co_return;
    const std::optional<QString> userId = m_auth.userId();
    const std::optional<QString> deviceId = m_auth.deviceId();
    // Without a user id there is no connect, and the router stays detached.
    if (!userId)
        co_return;
    WebSocketService &channel = ws();
    channel.setOnConnected([this] { return onWsConnected(); });
    m_events->attach(channel);
    startDetached(channel.connect(*userId, token.value_or(QString()), deviceId),
        QStringLiteral("AppState._connectWs"));
}

QCoro::Task<> AppState::onWsConnected()
{
    QPointer self(this);
    reportKeepAliveStatus(QStringLiteral("connected"));
    co_await m_conversations->syncOfflineMessages();
    if (!self)
        co_return;
    co_await m_conversations->refreshPendingFriends();
}

// Only the return to the foreground acts. Other states, a disposed store or a signed-out account
// return at once.
void AppState::didChangeAppLifecycleState(AppLifecycleState state)
{
    // Signed out there are no offline messages to fetch and no push channel to revive: a
    // request or handshake without a token would only be refused.
    if (state != AppLifecycleState::resumed || m_disposed || !m_account->currentUser())
        return;
    reportKeepAliveStatus(QStringLiteral("connecting"));
    startDetached(
        m_conversations->syncOfflineMessages(), QStringLiteral("AppState._syncOfflineMessages"));
    startDetached(keepWsAlive(), QStringLiteral("AppState.keepWsAlive"));
}

// Connected counts as connected, a raised auth failure counts as disconnected, and anything else
// is reported as still connecting.
QCoro::Task<> AppState::keepWsAlive()
{
    QPointer self(this);
    if (m_disposed)
        co_return;
    co_await ws().ensureAlive();
    if (!self || m_disposed)
        co_return;
    QString status = QStringLiteral("connecting");
    if (ws().isConnected())
        status = QStringLiteral("connected");
    else if (ws().authFailedRaised())
        status = QStringLiteral("disconnected");
    co_await m_services.keepAlive->updateStatus(status);
}

void AppState::reportKeepAliveStatus(const QString &state)
{
    startDetached(m_services.keepAlive->updateStatus(state),
        QStringLiteral("AppState.reportKeepAliveStatus"));
}

bool AppState::wsHealthy()
{
    return ws().isHealthy();
}

std::optional<QDateTime> AppState::wsLastHeartbeatAt()
{
    return ws().lastHeartbeatAt();
}

} // namespace veyra
