/*
 * Keeps one push connection alive for a signed-in user. connect() and ensureAlive() go through
 * _doConnect, which runs one attempt at a time. An attempt resolves a token, opens a connection
 * through the injected connector within kSilenceLimitMs, then listens for frames, pings every 25 s
 * and runs a watchdog that drops a silent line. A generation counter is bumped by every session
 * start, stop, drop and attempt, so callbacks of older attempts and connections do nothing. An end
 * leads to a reconnect with doubling backoff, a token refresh shared by concurrent failures, or a
 * stop; events are queued to eventRaised.
 */
#include "services/websocket_service.h"

#include "config.h"
#include "services/websocket_connection.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "utils/redact.h"
#include "utils/shared_wait.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace veyra {

namespace {

using std::chrono::milliseconds;

// The application-level ping; whatever frame comes back refreshes m_lastHeartbeatAt through
// handleFrame.
constexpr milliseconds kPingInterval { 25000 };
// The watchdog looks every 10 s, so a silent line is dropped between 35 and 45 s after its last
// frame.
constexpr milliseconds kWatchdogInterval { 10000 };
// Longer than the ping interval plus a slow answer, so only a really silent line is dropped. An
// attempt that has not opened by then is given up as well, rather than waiting for TCP.
constexpr qint64 kSilenceLimitMs = 35000;
// Each sendTyping call replaces the held timer and the chat id, so the typing frame names the chat
// of the latest call.
constexpr milliseconds kTypingDelay { 2000 };
// Backoff per attempt: 3000, 6000, 12000, 24000 ms, then 30000 ms from the fifth attempt on.
constexpr qint64 kBaseReconnectDelayMs = 3000;
constexpr qint64 kMaxReconnectDelayMs = 30000;
// The jitter cap is min(20 % of base, 500 ms); with a base of at least 3000 ms that is always 500
// ms.
constexpr double kMaxJitterMs = 500.0;
// Close codes the server sends; handleEnd compares the connection's close code against them.
constexpr int kCloseTokenRefused = 4401;
constexpr int kCloseDeviceRevoked = 4402;
// The third authentication failure without a successful open in between stops the service through
// _failAuth.
constexpr qint64 kAuthFailureLimit = 3;

// The message carried by the authFailed event.
QString authFailedText()
{
    return QStringLiteral("登录已失效，请重新登录");
}

// The message carried by the deviceRevoked event.
QString deviceRevokedText()
{
    return QStringLiteral("你的账号在另一台设备上退出登录");
}

// Only the status of a refused opening handshake tells a refused sign-in; its reason phrase and
// the texts of other failures may hold any number. A close with 4401 is told apart where it ends.
bool isAuthRefusal(std::optional<int> status)
{
    return status == 401 || status == 403;
}

// A change of the channel's state, for whoever follows the connection in the log. Failure texts
// can carry the push URL, whose query holds the access token.
void logState(const QString &change)
{
    debugLog(lcWs(), QStringLiteral("[WebSocket] ") + redactUrlQueries(change));
}

// Doubles from 3000 ms and stops doubling once the cap is reached, so a large attempt count cannot
// overflow. Example: attempt 4 doubles 3000 to 48000, the loop stops, and min() returns 30000.
qint64 baseReconnectDelayMs(qint64 attempt)
{
    qint64 delay = kBaseReconnectDelayMs;
    for (qint64 i = 0; i < attempt && delay < kMaxReconnectDelayMs; ++i)
        delay *= 2;
    return std::min(delay, kMaxReconnectDelayMs);
}

} // namespace

// One token refresh that every authentication failure arriving meanwhile waits for.
struct WebSocketService::RefreshFlight : SharedWait
{
    // Stays nullopt when the refresher throws or yields none; every waiter then reads nullopt.
    std::optional<QString> token;
};

// One connector call that the attempt waits for until it completes or the time limit passes. An
// attempt given up on is aborted, and a connection that still opens after that is closed.
struct WebSocketService::PendingOpen : SharedWait
{
    // Shared with the connector, so the time limit can abort an attempt still in progress.
    std::shared_ptr<WsOpenAbort> abort = std::make_shared<WsOpenAbort>();
    std::unique_ptr<WsConnection> connection;
    std::exception_ptr failure;

    // Races the limit timer in openWithinLimit: whichever finishes the wait first sets the
    // outcome. If the timer came first, a connection that still opens is closed and a late failure
    // is dropped. Holding `open` by shared_ptr keeps it alive after openWithinLimit has returned.
    static QCoro::Task<> run(Connector connector, QString url, std::shared_ptr<PendingOpen> open)
    {
        std::unique_ptr<WsConnection> connection;
        std::exception_ptr failure;
        try {
            connection = co_await connector(std::move(url), open->abort);
        } catch (...) {
            failure = std::current_exception();
        }
        if (open->isDone()) {
            if (connection)
                connection->close();
            co_return;
        }
        open->connection = std::move(connection);
        open->failure = std::move(failure);
        open->finish();
    }
};

WebSocketService::WebSocketService(TokenSource tokenProvider, TokenSource tokenRefresher,
    Clock &clock, RandomSource &random, Connector connector, QObject *parent)
    : QObject(parent)
    , _tokenProvider(std::move(tokenProvider))
    , _tokenRefresher(std::move(tokenRefresher))
    , m_clock(clock)
    , m_random(random)
    , _connector(std::move(connector))
{ }

WebSocketService::~WebSocketService() = default;

WebSocketService::Connector WebSocketService::defaultConnector()
{
    // The connector used in production; tests can pass one that returns their own WsConnection.
    return [](QString url, std::shared_ptr<WsOpenAbort> abort) {
        return WebSocketConnection::open(std::move(url), std::move(abort));
    };
}

// Starts a new session: clears the stop, the auth-failure count, the backoff and the refusal of
// any previous one. If an attempt is still running, _doConnect only queues one more, which then
// runs with these values.
QCoro::Task<> WebSocketService::connect(
    QString userId, QString accessToken, std::optional<QString> deviceId)
{
    _userId = std::move(userId);
    m_accessToken = std::move(accessToken);
    _deviceId = std::move(deviceId);
    _stopped = false;
    _reconnectQueued = false;
    m_authFailedRaised = false;
    m_refusedWith.reset();
    _reconnectAttempt = 0;
    _authFailures = 0;
    ++_generation;
    co_await _doConnect();
}

// Does nothing while healthy or before any connect(). Unlike connect() it keeps the backoff count
// and the refusal status, and cancels pending timers so a scheduled reconnect does not also fire.
QCoro::Task<> WebSocketService::ensureAlive()
{
    if (isHealthy() || !_userId)
        co_return;
    _stopped = false;
    m_authFailedRaised = false;
    _authFailures = 0;
    _reconnectTimer.reset();
    _pingTimer.reset();
    _watchdogTimer.reset();
    ++_generation;
    co_await _doConnect();
}

// Raises disconnected even when no connection was held; _stopped makes pending reconnects and
// attempts do nothing.
void WebSocketService::disconnect()
{
    _stopped = true;
    ++_generation;
    _reconnectQueued = false;
    cancelLiveTimers();
    _typingTimer.reset();
    m_lastHeartbeatAt.reset();
    m_refusedWith.reset();
    dropConnection("WebSocket.disconnect.close");
    logState(QStringLiteral("disconnected"));
    raise(WsEventType::disconnected);
}

// m_closed is set after disconnect() so its disconnected event is still raised; connect() does not
// clear m_closed, so _doConnect does nothing from here on.
void WebSocketService::dispose()
{
    disconnect();
    m_closed = true;
}

// Like every frame sent through _sendJson, dropped without notice when no connection is held.
void WebSocketService::markRead(const QString &chatId)
{
    _sendJson(Json { { "type", "read" }, { "chat_id", json::fromQString(chatId) } });
}

void WebSocketService::sendTyping(const QString &chatId)
{
    m_typingChatId = chatId;
    _typingTimer = m_clock.singleShot(kTypingDelay, [this] {
        _sendJson(Json { { "type", "typing" }, { "chat_id", json::fromQString(m_typingChatId) } });
    });
}

// A held connection alone is not enough: a frame must have come within the last 35 s.
bool WebSocketService::isHealthy() const
{
    return _connection && m_lastHeartbeatAt
        && m_lastHeartbeatAt->msecsTo(m_clock.now()) <= kSilenceLimitMs;
}

// True as soon as a connection is held, even one that has gone silent.
bool WebSocketService::isConnected() const
{
    return bool(_connection);
}

// _connecting allows one attempt at a time; a call meanwhile sets _reconnectQueued and returns,
// and the running attempt starts exactly one follow-up when it ends. The exception is held until
// the flag is reset and the follow-up started, then rethrown. If the service was deleted during
// the await, no member is touched.
QCoro::Task<> WebSocketService::_doConnect()
{
    if (_stopped || m_closed)
        co_return;
    if (_connecting) {
        _reconnectQueued = true;
        co_return;
    }
    _connecting = true;
    // Everything started before this point, including an earlier attempt's connection, is stale
    // from here on.
    const qint64 generation = ++_generation;
    QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await attempt(generation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _connecting = false;
        if (_reconnectQueued && !_stopped && !m_closed) {
            _reconnectQueued = false;
            startDetached(_doConnect(), "WebSocket._doConnect");
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> WebSocketService::attempt(qint64 generation)
{
    // The old connection goes first, so two are never held while the token resolves.
    dropConnection("WebSocket._doConnect.closePrevious");
    _pingTimer.reset();
    _watchdogTimer.reset();

    QPointer self(this);
    const std::optional<QString> token = co_await _resolveToken();
    // connect(), disconnect() or another attempt happened during the await.
    if (!self || !isCurrent(generation))
        co_return;
    // Without a token or user id the service stops with authFailed instead of retrying.
    if (!token || !_userId || _userId->isEmpty()) {
        _failAuth();
        co_return;
    }

    m_accessToken = token;
    std::unique_ptr<WsConnection> connection;
    std::optional<QString> failure;
    std::optional<int> refusalStatus;
    try {
        connection = co_await openWithinLimit(pushUrl());
    } catch (const WsHandshakeRefused &refusal) {
        failure = QString::fromUtf8(refusal.what());
        refusalStatus = refusal.status();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    // The failure of a stale attempt is dropped; a newer attempt or a stop has taken over.
    if (failure) {
        if (isCurrent(generation))
            co_await _handleConnectionFailure(*failure, refusalStatus);
        co_return;
    }
    // A connection opened for a stale attempt is closed; the unique_ptr then frees it.
    if (!isCurrent(generation)) {
        connection->close();
        co_return;
    }

    // Kept raw, since the unique_ptr moves into _connection.
    WsConnection *held = connection.get();
    _connection = std::move(connection);
    _authFailures = 0;
    m_authFailedRaised = false;
    m_refusedWith.reset();
    // A successful open resets the backoff and the authentication failure count.
    _reconnectAttempt = 0;
    // The ping goes to whatever connection is held, even one that has ended meanwhile.
    _pingTimer = m_clock.repeating(kPingInterval, [this] {
        _sendJson(Json { { "type", "ping" } });
    });
    // The watchdog counts silence from the open.
    m_lastHeartbeatAt = m_clock.now();
    _watchdogTimer
        = m_clock.repeating(kWatchdogInterval, [this, generation] { watchdogTick(generation); });
    logState(QStringLiteral("connected"));
    // Both events are raised on every successful open, the first as well.
    raise(WsEventType::connected);
    raise(WsEventType::reconnected);
    // Listening starts before the hook runs, since the hook may already drop the connection.
    listen(held, generation);
    if (m_onConnected)
        startDetached(m_onConnected(), "WebSocket.onConnected");
}

// Example: the connector hangs; after 35 s the timer stores a runtime_error, ends the wait and
// aborts the connector, and the caller gets that error. If the connector returns later anyway,
// PendingOpen::run closes the connection.
QCoro::Task<std::unique_ptr<WsConnection>> WebSocketService::openWithinLimit(QString url)
{
    auto open = std::make_shared<PendingOpen>();
    const auto limit = m_clock.singleShot(milliseconds(kSilenceLimitMs), [open] {
        if (open->isDone())
            return;
        open->failure = std::make_exception_ptr(
            std::runtime_error(QStringLiteral("the push connection did not open within %1 s")
                                   .arg(kSilenceLimitMs / 1000)
                                   .toStdString()));
        // Taken first: finishing may end this timer and the capture with it.
        const std::shared_ptr<WsOpenAbort> abort = open->abort;
        open->finish();
        abort->abort();
    });
    startDetached(PendingOpen::run(_connector, std::move(url), open), "WebSocket._doConnect");
    // Kept in a named variable: g++ 12 mishandles braced temporaries inside co_await.
    SharedWait::Awaiter awaiter { open };
    co_await awaiter;
    if (open->failure)
        std::rethrow_exception(open->failure);
    co_return std::move(open->connection);
}

// A throwing provider falls back to the token already held; a provider returning nullopt does not.
// An empty token counts as none.
QCoro::Task<std::optional<QString>> WebSocketService::_resolveToken()
{
    QPointer self(this);
    bool providerFailed = false;
    std::optional<QString> token;
    try {
        token = co_await _tokenProvider();
    } catch (...) {
        providerFailed = true;
        reportError(QStringLiteral("WebSocket._resolveToken"), std::current_exception());
    }
    if (!self)
        co_return std::nullopt;
    if (providerFailed)
        token = m_accessToken;
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return token;
}

// Each handler checks the generation, so signals of a replaced or dropped connection do nothing;
// dropConnection also disconnects them.
void WebSocketService::listen(WsConnection *connection, qint64 generation)
{
    // The error and the end of one connection act once between them.
    auto closeHandled = std::make_shared<bool>(false);
    // closeHandled, shared by the failed and ended handlers, lets only the first of them act.
    QObject::connect(
        connection, &WsConnection::textReceived, this, [this, generation](const QString &text) {
            if (isCurrent(generation))
                handleFrame(text);
        });
    QObject::connect(connection, &WsConnection::binaryReceived, this, [this, generation] {
        if (isCurrent(generation))
            handleBinaryFrame();
    });
    QObject::connect(connection, &WsConnection::failed, this,
        [this, generation, closeHandled](const QString &description) {
            if (!isCurrent(generation) || *closeHandled)
                return;
            *closeHandled = true;
            startDetached(_handleConnectionFailure(description, std::nullopt),
                "WebSocket._handleConnectionFailure");
        });
    QObject::connect(
        connection, &WsConnection::ended, this, [this, generation, closeHandled, connection] {
            if (!isCurrent(generation) || *closeHandled)
                return;
            *closeHandled = true;
            handleEnd(connection->closeCode());
        });
}

// Frames without a type, with a null type or with a type wsEventTypeOfFrame does not know are
// ignored silently. Unreadable frames, non-objects and non-text types are reported, and nothing is
// raised. A pong is raised without data, other events with the whole frame.
void WebSocketService::handleFrame(const QString &text)
{
    // Any frame is a sign of life, also one that cannot be read.
    m_lastHeartbeatAt = m_clock.now();
    QString whyNot;
    const std::optional<Json> frame = json::parse(text.toUtf8(), &whyNot);
    QString problem;
    if (!frame)
        problem = QStringLiteral("frame is not readable: %1").arg(whyNot);
    else if (!frame->is_object())
        problem = QStringLiteral("frame is not a JSON object");
    if (problem.isEmpty()) {
        const auto type = frame->find("type");
        if (type == frame->end() || type->is_null())
            return;
        if (!type->is_string()) {
            problem = QStringLiteral("frame type is not a text");
        } else {
            const std::optional<WsEventType> event = wsEventTypeOfFrame(json::toQString(*type));
            if (!event)
                return;
            if (*event == WsEventType::pong)
                raise(WsEventType::pong);
            else
                raise(*event, *frame);
            return;
        }
    }
    reportError(QStringLiteral("WebSocket._doConnect.handleFrame"), problem);
}

// Binary frames keep the line alive but are otherwise only reported.
void WebSocketService::handleBinaryFrame()
{
    m_lastHeartbeatAt = m_clock.now();
    reportError(QStringLiteral("WebSocket._doConnect.handleFrame"),
        QStringLiteral("binary frame where a text frame was expected"));
}

// 4402 stops the service for good, 4401 refreshes the token and retries, and any other code, or
// none, reconnects with backoff.
void WebSocketService::handleEnd(std::optional<int> closeCode)
{
    logState(closeCode ? QStringLiteral("closed by the server with code %1").arg(*closeCode)
                       : QStringLiteral("connection ended"));
    if (closeCode == kCloseDeviceRevoked)
        revoke();
    else if (closeCode == kCloseTokenRefused)
        startDetached(_handleAuthFailure(), "WebSocket._handleAuthFailure");
    else
        _scheduleReconnect();
}

// Stops like _failAuth, but raises deviceRevoked with the device id, null when none was given.
void WebSocketService::revoke()
{
    _stopped = true;
    ++_generation;
    cancelLiveTimers();
    m_lastHeartbeatAt.reset();
    m_refusedWith.reset();
    dropConnection("WebSocket._doConnect.deviceRevokedClose");
    logState(QStringLiteral("device signed out elsewhere, stopped"));
    raise(WsEventType::disconnected);
    raise(WsEventType::deviceRevoked,
        Json { { "device_id", _deviceId ? json::fromQString(*_deviceId) : Json(nullptr) },
            { "message", json::fromQString(deviceRevokedText()) } });
}

// The generation is bumped before the drop, so late signals and ticks of this connection do
// nothing.
void WebSocketService::watchdogTick(qint64 generation)
{
    if (!isCurrent(generation))
        return;
    if (m_lastHeartbeatAt && m_lastHeartbeatAt->msecsTo(m_clock.now()) <= kSilenceLimitMs)
        return;
    _watchdogTimer.reset();
    _pingTimer.reset();
    m_lastHeartbeatAt.reset();
    ++_generation;
    dropConnection("WebSocket._doConnect.watchdogClose");
    logState(QStringLiteral("silent for more than %1 s, connection dropped")
                 .arg(kSilenceLimitMs / 1000));
    _scheduleReconnect();
}

// Replaces any scheduled reconnect. Example: on the third try (_reconnectAttempt 2) the base is
// 12000 ms and the jitter is up to 500 ms, so the delay is 12000 to 12500 ms. notify is false
// where the caller already raised reconnecting.
void WebSocketService::_scheduleReconnect(bool notify)
{
    if (_stopped || m_closed)
        return;
    _reconnectTimer.reset();
    if (notify)
        raise(WsEventType::reconnecting);
    const qint64 base = baseReconnectDelayMs(_reconnectAttempt);
    const double jitter = m_random.nextDouble() * std::min(0.2 * double(base), kMaxJitterMs);
    const milliseconds delay { qRound64(double(base) + jitter) };
    ++_reconnectAttempt;
    logState(QStringLiteral("reconnecting in %1 ms (attempt %2)")
                 .arg(delay.count())
                 .arg(_reconnectAttempt));
    _reconnectTimer = m_clock.singleShot(
        delay, [this] { startDetached(_doConnect(), "WebSocket._doConnect"); });
}

// 401 and 403 go to the token refresh path. Any other status is kept in m_refusedWith and raised
// as refused; a failure without a status clears m_refusedWith.
QCoro::Task<> WebSocketService::_handleConnectionFailure(
    QString description, std::optional<int> refusalStatus)
{
    if (_stopped)
        co_return;
    logState(QStringLiteral("connection failed: ") + description);
    if (isAuthRefusal(refusalStatus)) {
        m_refusedWith.reset();
        co_await _handleAuthFailure();
        co_return;
    }
    // A refusal for any other reason (429: the account has all the lines the server allows it)
    // is told, since it lasts until the server lets a line through, and tried again as a failure.
    m_refusedWith = refusalStatus;
    if (refusalStatus)
        raise(WsEventType::refused, Json { { "status", *refusalStatus } });
    _scheduleReconnect();
}

// Only a successful open, connect() or ensureAlive() resets the count. A fresh token reconnects at
// once without backoff; otherwise the backoff runs without a second reconnecting event.
QCoro::Task<> WebSocketService::_handleAuthFailure()
{
    if (_stopped || m_closed)
        co_return;
    if (++_authFailures >= kAuthFailureLimit) {
        _failAuth();
        co_return;
    }
    raise(WsEventType::reconnecting);
    QPointer self(this);
    const std::optional<QString> token = co_await _refreshTokenOnce();
    if (!self || _stopped)
        co_return;
    if (token && !token->isEmpty()) {
        m_accessToken = token;
        _reconnectNow();
    } else {
        _scheduleReconnect(false);
    }
}

// The first caller starts the refresh; callers arriving while it runs wait on the same flight.
QCoro::Task<std::optional<QString>> WebSocketService::_refreshTokenOnce()
{
    std::shared_ptr<RefreshFlight> flight = _refreshInFlight;
    if (!flight) {
        flight = std::make_shared<RefreshFlight>();
        _refreshInFlight = flight;
        startDetached(_runRefresh(flight), "WebSocket._runRefresh");
    }
    // Kept in a named variable: g++ 12 mishandles braced temporaries inside co_await.
    SharedWait::Awaiter awaiter { flight };
    co_await awaiter;
    // A copy: every waiter reads the same token.
    co_return std::optional<QString>(flight->token);
}

// An exception leaves the token nullopt and is reported. The flight is cleared before finish(), so
// a failure raised by a resumed waiter starts a new refresh instead of reading this one. It is
// cleared only while still current. finish() runs even if the service is gone, since waiters hold
// the flight.
QCoro::Task<> WebSocketService::_runRefresh(std::shared_ptr<RefreshFlight> flight)
{
    QPointer self(this);
    std::optional<QString> token;
    try {
        token = co_await _tokenRefresher();
    } catch (...) {
        reportError(QStringLiteral("WebSocket._runRefresh"), std::current_exception());
    }
    if (self && _refreshInFlight == flight)
        _refreshInFlight.reset();
    flight->token = std::move(token);
    flight->finish();
}

// Skips the backoff; if an attempt is running, the follow-up it starts picks up the new token.
void WebSocketService::_reconnectNow()
{
    if (_stopped || m_closed)
        return;
    _reconnectTimer.reset();
    if (_connecting)
        _reconnectQueued = true;
    else
        startDetached(_doConnect(), "WebSocket._doConnect");
}

// The stop work runs on every call, the events only once until a successful open or connect()
// clears m_authFailedRaised.
void WebSocketService::_failAuth()
{
    _stopped = true;
    ++_generation;
    cancelLiveTimers();
    m_lastHeartbeatAt.reset();
    m_refusedWith.reset();
    dropConnection("WebSocket._failAuth.close");
    if (m_authFailedRaised)
        return;
    m_authFailedRaised = true;
    logState(QStringLiteral("sign-in refused, stopped"));
    raise(WsEventType::disconnected);
    raise(WsEventType::authFailed, Json { { "message", json::fromQString(authFailedText()) } });
}

// Send errors are reported, not thrown, so the ping and typing timers never see them.
void WebSocketService::_sendJson(const Json &frame)
{
    if (!_connection)
        return;
    try {
        _connection->send(QString::fromUtf8(json::dump(frame)));
    } catch (...) {
        reportError(QStringLiteral("WebSocket._sendJson"), std::current_exception());
    }
}

// A generation alone is not enough: a stop or dispose() also makes every callback stale.
bool WebSocketService::isCurrent(qint64 generation) const
{
    return generation == _generation && !_stopped && !m_closed;
}

// _userId must be set; attempt() checks that before building the URL.
QString WebSocketService::pushUrl() const
{
    // Joined as they are: the server reads the values unescaped.
    QString url = AppConfig::wsUrl(*_userId, m_accessToken.value_or(QString()))
        + QStringLiteral("&device_type=desktop");
    if (_deviceId && !_deviceId->isEmpty())
        url += QStringLiteral("&device_id=") + *_deviceId;
    return url;
}

// Queued, so handlers run after the current code returns, never inside a connection's signal or a
// caller's frame.
void WebSocketService::raise(WsEventType type, std::optional<Json> data)
{
    if (m_closed)
        return;
    QMetaObject::invokeMethod(
        this, [this, event = WsEvent(type, std::move(data))] { Q_EMIT eventRaised(event); },
        Qt::QueuedConnection);
}

void WebSocketService::cancelLiveTimers()
{
    _pingTimer.reset();
    _reconnectTimer.reset();
    _watchdogTimer.reset();
}

// Signals are disconnected before close(), so the close does not come back as a failure or end of
// this service.
void WebSocketService::dropConnection(const char *where)
{
    std::unique_ptr<WsConnection> connection = std::move(_connection);
    if (!connection)
        return;
    QObject::disconnect(connection.get(), nullptr, this, nullptr);
    try {
        connection->close();
    } catch (...) {
        reportError(QString::fromLatin1(where), std::current_exception());
    }
    // Not deleted here: this may run inside one of the connection's own signals.
    connection.release()->deleteLater();
}

} // namespace veyra
