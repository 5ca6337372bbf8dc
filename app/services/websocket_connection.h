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
// What a server sends costs bounded memory and time however fast it comes: each turn of the event
// loop reads a bounded slice of the line and hands on a bounded number of messages, the rest
// waiting in a socket buffer of bounded size (the server then has to wait); pings not yet answered
// are answered once, for the newest, at the end of a turn; and a server that does not read what
// it is sent has the line dropped once that passes kOutgoingLimit.
//
// A server that breaks the protocol is answered with a close frame naming why (1002, 1007, 1009),
// the line is closed and `failed` says that the client closed it, with which code.
class WebSocketConnection final : public WsConnection
{
    Q_OBJECT

public:
    // Completes once the opening handshake has succeeded. Otherwise fails with std::runtime_error
    // carrying what went wrong, a WsHandshakeRefused with the status when the server answered
    // with one other than 101; URL queries are removed from the text, since the push URL carries
    // the token. An abort closes the socket of the attempt and fails it.
    static QCoro::Task<std::unique_ptr<WsConnection>> open(
        QString url, std::shared_ptr<WsOpenAbort> abort = {});

    // Push frames carry one event each, a few kilobytes at most; a larger message closes the
    // connection with 1009 instead of being held in memory.
    static constexpr quint64 kIncomingLimit = 8 * 1024 * 1024;
    // What the client sends is a few small frames now and then: this much not yet taken by the
    // server means that it does not read.
    static constexpr qint64 kOutgoingLimit = 1024 * 1024;
    // The messages one turn of the event loop hands on at most; the rest wait for the next turns.
    // Showing one may take a millisecond or more (an open chat lays out its row and the rows about
    // it), and the same turn paints and takes answers: a burst then holds no turn for long.
    static constexpr int kMessagesPerTurn = 16;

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
    void refuse(const QString &why, std::optional<int> status = std::nullopt);
    void readArrived();
    void readAnswer();
    bool isHeard() const;
    void connectNotify(const QMetaMethod &signal) override;
    void queueTurn();
    // One turn's share of the line: reads and hands on what it bounds, answers the newest ping.
    void readTurn();
    void take(WsFrameEvent event);
    void answerPing();
    // Sends a close frame unless one went out already and, once the server's came too or the
    // connection failed (closeLine), closes the line; the grace ends it whatever the server does.
    void startClosing(std::optional<int> code, bool closeLine);
    void sendClose(std::optional<int> code);
    void write(int opcode, QByteArrayView payload);
    qint64 outgoingBytes() const;
    void dropIfUnread();
    void onSocketError();
    void onDisconnected();
    // Once what the line brought before it failed or ended has been read: says so.
    void finishWhenRead();

    QSslSocket *m_socket; // not a child: a closing handshake may outlive this object for a while
    QTimer *m_grace;
    WsFrameReader m_reader;
    Phase m_phase = Phase::Opening;
    QString m_refusal;
    std::optional<int> m_refusalStatus;
    QUrl m_url;
    QByteArray m_key;
    QByteArray m_answer; // the handshake's answer while it is incomplete
    bool m_turnQueued = false;
    bool m_moreToRead = false; // the last turn stopped at its bounds
    bool m_readDone = false; // a close or a failure came: nothing more is read
    std::optional<QByteArray> m_ping; // the newest ping not yet answered
    std::optional<QString> m_lineError; // told once what came before it has been read
    bool m_lineEnded = false;
    std::optional<int> m_closeCode;
};

} // namespace veyra
