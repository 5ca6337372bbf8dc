#pragma once

#include "services/ws_connection.h"

#include <QCoro/QCoroTask>

#include <memory>

class QWebSocket;

namespace veyra {

// The push connection over QWebSocket: no extra headers, no subprotocols, no automatic pings and
// no time-out of its own. Text messages arrive whole.
class WebSocketConnection final : public WsConnection
{
    Q_OBJECT

public:
    // Completes once the opening handshake has succeeded. Otherwise fails with std::runtime_error
    // carrying the client's error text, which names the HTTP status of a refused handshake ("401",
    // "403"); URL queries are removed from it, since the push URL carries the token. An abort
    // closes the socket of the attempt and fails it.
    static QCoro::Task<std::unique_ptr<WsConnection>> open(
        QString url, std::shared_ptr<WsOpenAbort> abort = {});

    // Push frames carry one event each, a few kilobytes at most; a larger message closes the
    // connection with 1009 instead of being held in memory.
    static constexpr quint64 kIncomingLimit = 8 * 1024 * 1024;

    ~WebSocketConnection() override;

    void send(const QString &text) override;
    void close() override;
    std::optional<int> closeCode() const override;

private:
    explicit WebSocketConnection(QWebSocket *socket);

    // Owned, and not a child: a closing handshake under way may outlive this object for a while.
    QWebSocket *m_socket;
    bool m_closeStarted = false;
    bool m_closeFrameReceived = false;
};

} // namespace veyra
