#pragma once

#include "utils/clock.h"

#include <QSslConfiguration>
#include <QTcpServer>

#include <memory>
#include <unordered_map>

class QSslSocket;

namespace veyra::devserver {

// The server's listening socket: takes each connection through its TLS handshake and only then
// offers it as a pending connection, which the HTTP server takes at once. At most
// kMaxConnectionsInHandshake connections are in their handshake at a time, the next waiting in the
// system's queue until one of them ends; one whose handshake has not finished within
// kHandshakeLimit of its acceptance is closed (store_bounds.h).
//
// It stands in for Qt 6.4.2's QSslServer, which counts the connections in their handshake among
// its pending connections and stops accepting once they reach maxPendingConnections (30). Only a
// connection taken from the queue or a handshake that times out starts it again: one that ends
// otherwise (its client closes it, sends something other than TLS, or fails the handshake) frees
// its place and leaves the server accepting nothing for as long as it runs. An accept that fails
// (no descriptor left) stops accepting too; it starts again kAcceptRetry later.
class TlsListener : public QTcpServer
{
    Q_OBJECT

public:
    TlsListener(const QSslConfiguration &tls, Clock &clock, QObject *parent = nullptr);
    ~TlsListener() override;

    // Times the handshakes that start from now on.
    void setClock(Clock &clock) { m_clock = &clock; }

Q_SIGNALS:
    // A connection's handshake starts; nothing of the connection has been read yet.
    void handshakeStarted(QSslSocket *socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    // Takes the socket out of those in their handshake; whether it was there.
    bool release(QSslSocket *socket);
    void fail(QSslSocket *socket);

    QSslConfiguration m_tls;
    Clock *m_clock;
    // The connections in their handshake, each with the timer that ends it.
    std::unordered_map<QSslSocket *, std::unique_ptr<ClockTimer>> m_handshakes;
    // Starts accepting again after an accept failed.
    std::unique_ptr<ClockTimer> m_acceptRetry;
};

} // namespace veyra::devserver
