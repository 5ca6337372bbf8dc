#pragma once

#include "services/ws_connection.h"
#include "services/ws_event.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace veyra {

// The one push connection of the signed-in account. Publishes every server event and every change
// of its own connection state on `eventRaised`; sends the heartbeat ping, read marks and typing
// notices. It keeps itself alive with the ping and a watchdog, reconnects after failures with a
// growing, jittered delay, renews the access token when the server refuses it, and stops for good
// when the token cannot be renewed (authFailed) or the server revokes this device (close 4402).
//
// Time and randomness come only from the given clock and random source, and the socket from the
// given connector, so the whole state machine runs in virtual time under test.
class WebSocketService : public QObject
{
    Q_OBJECT

public:
    // Answers an access token, or none.
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;
    // Opens a connection to the URL; fails with an exception whose text describes the failure, a
    // WsHandshakeRefused when the server refused the handshake. The channel aborts an attempt it
    // no longer waits for.
    using Connector = std::function<QCoro::Task<std::unique_ptr<WsConnection>>(
        QString url, std::shared_ptr<WsOpenAbort> abort)>;
    using ConnectedHook = std::function<QCoro::Task<>()>;

    // `tokenProvider` reads the stored access token; `tokenRefresher` is the process's shared
    // token refresh.
    WebSocketService(TokenSource tokenProvider, TokenSource tokenRefresher,
        Clock &clock = Clock::system(), RandomSource &random = RandomSource::system(),
        Connector connector = defaultConnector(), QObject *parent = nullptr);
    ~WebSocketService() override;

    static Connector defaultConnector();

    // Starts over for this account and completes when the first attempt ends. The store passes an
    // empty token when none is stored.
    QCoro::Task<> connect(QString userId, QString accessToken, std::optional<QString> deviceId);
    // Reconnects at once unless the channel is healthy or has never been given an account; also
    // revives a disconnected or stopped channel.
    QCoro::Task<> ensureAlive();
    // Stops the channel; the account stays known, so ensureAlive can revive it.
    void disconnect();
    // Stops for good: nothing is raised and nothing reconnects afterwards.
    void dispose();

    void markRead(const QString &chatId);
    // One timer serves all chats: the notice goes out 2 s after the latest call, for its chat.
    void sendTyping(const QString &chatId);

    // A connection is held and the last frame or open lies at most 35 s back.
    bool isHealthy() const;
    bool isConnected() const;
    std::optional<QDateTime> lastHeartbeatAt() const { return m_lastHeartbeatAt; }
    bool authFailedRaised() const { return m_authFailedRaised; }
    // The status with which the server refused the latest opening handshake, while the channel
    // tries again after it (a refused sign-in, 401 or 403, is not one: it renews the token or
    // stops). Cleared by an open line, a failure of another kind and a stop.
    std::optional<int> refusedWith() const { return m_refusedWith; }

    // The store writes the token whenever it changes.
    std::optional<QString> accessToken() const { return m_accessToken; }
    void setAccessToken(std::optional<QString> token) { m_accessToken = std::move(token); }
    // Started without waiting after each successful open.
    void setOnConnected(ConnectedHook hook) { m_onConnected = std::move(hook); }

Q_SIGNALS:
    // Delivered after the step that raised it has returned, in the order raised. Listeners connect
    // with a context object of their own.
    void eventRaised(const veyra::WsEvent &event);

private:
    struct RefreshFlight;
    struct PendingOpen;

    QCoro::Task<> _doConnect();
    QCoro::Task<> attempt(qint64 generation);
    QCoro::Task<std::optional<QString>> _resolveToken();
    // The connector's connection, or the failure; gives up waiting after the silence limit.
    QCoro::Task<std::unique_ptr<WsConnection>> openWithinLimit(QString url);
    void listen(WsConnection *connection, qint64 generation);
    void handleFrame(const QString &text);
    void handleBinaryFrame();
    void handleEnd(std::optional<int> closeCode);
    void revoke();
    void watchdogTick(qint64 generation);
    void _scheduleReconnect(bool notify = true);
    // `refusalStatus`: the HTTP status of a refused opening handshake.
    QCoro::Task<> _handleConnectionFailure(QString description, std::optional<int> refusalStatus);
    QCoro::Task<> _handleAuthFailure();
    QCoro::Task<std::optional<QString>> _refreshTokenOnce();
    QCoro::Task<> _runRefresh(std::shared_ptr<RefreshFlight> flight);
    void _reconnectNow();
    void _failAuth();
    void _sendJson(const Json &frame);

    bool isCurrent(qint64 generation) const;
    QString pushUrl() const;
    void raise(WsEventType type, std::optional<Json> data = std::nullopt);
    void cancelLiveTimers();
    void dropConnection(const char *where);

    TokenSource _tokenProvider;
    TokenSource _tokenRefresher;
    Clock &m_clock;
    RandomSource &m_random;
    Connector _connector;

    std::unique_ptr<WsConnection> _connection;
    std::unique_ptr<ClockTimer> _pingTimer;
    std::unique_ptr<ClockTimer> _reconnectTimer;
    std::unique_ptr<ClockTimer> _typingTimer;
    std::unique_ptr<ClockTimer> _watchdogTimer;
    QString m_typingChatId;
    bool _stopped = false;
    bool m_closed = false;

    std::optional<QDateTime> m_lastHeartbeatAt;
    std::optional<QString> _userId;
    std::optional<QString> m_accessToken;
    std::optional<QString> _deviceId;
    qint64 _reconnectAttempt = 0;
    qint64 _authFailures = 0;
    bool m_authFailedRaised = false;
    std::optional<int> m_refusedWith;
    std::shared_ptr<RefreshFlight> _refreshInFlight;
    qint64 _generation = 0;
    bool _connecting = false;
    bool _reconnectQueued = false;
    ConnectedHook m_onConnected;
};

} // namespace veyra
