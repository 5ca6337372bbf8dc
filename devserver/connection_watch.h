#pragma once

#include "utils/clock.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSslSocket>

#include <memory>
#include <optional>
#include <unordered_map>

class QTcpSocket;

namespace veyra::devserver {

// Closes an HTTP connection that keeps the server waiting on its client: one past its TLS
// handshake that moved nothing, in either direction, for kQuietConnectionLimit while none of its
// requests waited for an answer, and one whose request head has not ended kRequestHeadLimit after
// its first byte (store_bounds.h). Each such connection holds a socket and its buffers, and the
// handshake's own bound (TlsListener) ends with the handshake: without this, enough of them would
// take every file descriptor of the process.
//
// An upload or a download that goes on moves bytes and stays, however long it takes. A connection
// whose answer is held back is not timed until the answer goes (pause, resume). A push line leaves
// the watch when its upgrade is let through: the push channel pings it.
class ConnectionWatch : public QObject
{
    Q_OBJECT

public:
    explicit ConnectionWatch(Clock &clock, QObject *parent = nullptr);
    ~ConnectionWatch() override;

    // Times the connections watched from now on.
    void setClock(Clock &clock) { m_clock = &clock; }

    // Starts timing a connection that has finished its TLS handshake, until it is destroyed or
    // forgotten.
    void watch(QSslSocket *socket);
    // Bytes of the connection arrived: the first of a request when `startsRequest`.
    void received(const QTcpSocket *socket, bool startsRequest);
    // The head of the request being received has ended.
    void headEnded(const QTcpSocket *socket);
    // No timing while an answer of the connection is held back; resume() starts it again, as if
    // the connection had just moved.
    void pause(const QTcpSocket *socket);
    void resume(const QTcpSocket *socket);
    void forget(const QTcpSocket *socket);

private:
    struct Watched
    {
        // Qt's HTTP server cuts every signal of a connection it gives up on, this watch's
        // "destroyed" among them.
        QPointer<QSslSocket> socket;
        QDateTime quietSince; // its last byte in or out
        std::optional<QDateTime> headSince; // the first byte of a head that has not ended
        bool paused = false;
        // Fires at the earliest deadline; one that finds the connection has moved since sets the
        // next, so a moving connection costs no timer per read or write.
        std::unique_ptr<ClockTimer> timer;
    };

    void moved(const QTcpSocket *socket);
    void arm(const QTcpSocket *socket, Watched &watched);
    void check(const QTcpSocket *socket);
    Watched *find(const QTcpSocket *socket);

    Clock *m_clock;
    std::unordered_map<const QTcpSocket *, Watched> m_watched;
};

} // namespace veyra::devserver
