#pragma once

#include "services/ws_connection.h"
#include "services/ws_frame_reader.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <memory>

class QSslSocket;
class QTimer;

namespace veyra {

// The push connection: a WebSocket client (RFC 6455) over a socket of its own, TLS for "wss" with
// the system's certificate checks. It opens without extra headers, subprotocols or extensions,
// sends no pings of its own, answers the server's, and has no time-out of its own. Text messages
// arrive whole, also when the server split one between frames inside a character, as the standard
// lets it (Qt WebSockets 6.4 refuses such a message and drops the line).
//
// A server that breaks the protocol is answered with a close frame naming why (1002, 1007, 1009)
// and the line is closed; that code is then the connection's close code.
class WebSocketConnection final : public WsConnection
{
    Q_OBJECT

public:
    // Completes once the opening handshake has succeeded. Otherwise fails with std::runtime_error
    // carrying what went wrong, which names the HTTP status of a refused handshake ("401", "403");
    // URL queries are removed from it, since the push URL carries the token. An abort closes the
    // socket of the attempt and fails it.
    static QCoro::Task<std::unique_ptr<WsConnection>> open(
        QString url, std::shared_ptr<WsOpenAbort> abort = {});

    // Push frames carry one event each, a few kilobytes at most; a larger message closes the
    // connection with 1009 instead of being held in memory.
    static constexpr quint64 kIncomingLimit = 8 * 1024 * 1024;

    ~WebSocketConnection() override;

    void send(const QString &text) override;
    void close() override;
    std::optional<int> closeCode() const override;

Q_SIGNALS:
    // The opening handshake succeeded or failed; open() waits for it.
    void openingSettled();

private:
    enum class Phase
    {
        Opening,
        Refused,
        Open,
        Closing, // a close frame went out or came in
        Ended
    };

    WebSocketConnection();
    void start(const QUrl &url);
    void sendHandshake();
    void refuse(const QString &why);
    void readArrived();
    void readUnheard();
    void connectNotify(const QMetaMethod &signal) override;
    void readFrames(const QByteArray &bytes);
    // Sends a close frame unless one went out already and, once the server's came too or the
    // connection failed (closeLine), closes the line; the grace ends it whatever the server does.
    void startClosing(std::optional<int> code, bool closeLine);
    void sendClose(std::optional<int> code);
    void write(int opcode, QByteArrayView payload);
    void onSocketError();
    void onDisconnected();

    QSslSocket *m_socket; // not a child: a closing handshake may outlive this object for a while
    QTimer *m_grace;
    WsFrameReader m_reader;
    Phase m_phase = Phase::Opening;
    QString m_refusal;
    QUrl m_url;
    QByteArray m_key;
    QByteArray m_answer; // the handshake's answer while it is incomplete
    QByteArray m_unheard; // what came while nobody listened for messages
    std::optional<int> m_closeCode;
};

} // namespace veyra
