/*
 * Times each TLS connection from the end of its handshake and closes one that stays quiet too long
 * or sends a request head too slowly. Each watched socket has one entry, keyed by its address,
 * holding its last-activity time, the start of an unfinished head, a pause flag and a single
 * timer. received, headEnded and the socket's write signals update these times, and arm sets one
 * timer for the earlier of the two deadlines. When the timer fires, check re-arms if the
 * connection moved in the meantime; otherwise it drops the entry and closes the socket.
 */
#include "devserver/connection_watch.h"

#include "devserver/store_bounds.h"

#include <QSslSocket>

#include <algorithm>

namespace veyra::devserver {

ConnectionWatch::ConnectionWatch(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(&clock)
{ }

ConnectionWatch::~ConnectionWatch() = default;

void ConnectionWatch::watch(QSslSocket *socket)
{
    // Afresh: one gone while it was paused may have left its entry at the same address.
    Watched &watched = m_watched[socket] = Watched {};
    watched.socket = socket;
    watched.quietSince = m_clock->now();
    arm(socket, watched);
    // Each write to the system counts: a client reading a long answer slowly keeps its
    // connection, one that stopped reading it does not.
    connect(socket, &QIODevice::bytesWritten, this, [this, socket] { moved(socket); });
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket] { moved(socket); });
    // Erasing the entry on destruction keeps a dead address from being found later.
    connect(socket, &QObject::destroyed, this, [this, socket] { m_watched.erase(socket); });
}

void ConnectionWatch::received(const QTcpSocket *socket, bool startsRequest)
{
    Watched *watched = find(socket);
    if (!watched)
        return;
    watched->quietSince = m_clock->now();
    // Only the first byte of a request starts head timing. Later bytes of the same head move
    // quietSince but keep the head deadline.
    if (startsRequest && !watched->headSince) {
        watched->headSince = watched->quietSince;
        arm(socket, *watched);
    }
}

void ConnectionWatch::headEnded(const QTcpSocket *socket)
{
    if (Watched *watched = find(socket))
        watched->headSince.reset();
}

void ConnectionWatch::pause(const QTcpSocket *socket)
{
    if (Watched *watched = find(socket)) {
        watched->paused = true;
        watched->timer.reset();
    }
}

void ConnectionWatch::resume(const QTcpSocket *socket)
{
    if (Watched *watched = find(socket)) {
        watched->paused = false;
        watched->quietSince = m_clock->now();
        arm(socket, *watched);
    }
}

void ConnectionWatch::forget(const QTcpSocket *socket)
{
    if (Watched *watched = find(socket)) {
        // Cuts every signal from the socket to this watch, so no later write or destruction
        // reaches the map for it.
        if (watched->socket)
            watched->socket->disconnect(this);
        m_watched.erase(socket);
    }
}

void ConnectionWatch::moved(const QTcpSocket *socket)
{
    if (Watched *watched = find(socket))
        watched->quietSince = m_clock->now();
}

void ConnectionWatch::arm(const QTcpSocket *socket, Watched &watched)
{
    if (watched.paused)
        return;
    // Say quietSince is t=5 s and headSince is t=0. With a quiet limit of 60 s and a head limit of
    // 10 s, due is min(65 s, 10 s), which is 10 s.
    QDateTime due = watched.quietSince.addSecs(kQuietConnectionLimit.count());
    if (watched.headSince)
        due = std::min(due, watched.headSince->addSecs(kRequestHeadLimit.count()));
    // A deadline already past gives a wait of zero rather than a negative one.
    const std::chrono::milliseconds wait { std::max<qint64>(0, m_clock->now().msecsTo(due)) };
    watched.timer = m_clock->singleShot(wait, [this, socket] { check(socket); });
}

void ConnectionWatch::check(const QTcpSocket *socket)
{
    Watched *watched = find(socket);
    if (!watched || watched->paused)
        return;
    const QDateTime now = m_clock->now();
    const auto since
        = [&now](const QDateTime &at) { return std::chrono::milliseconds(at.msecsTo(now)); };
    const bool quiet = since(watched->quietSince) >= kQuietConnectionLimit;
    const bool slowHead = watched->headSince && since(*watched->headSince) >= kRequestHeadLimit;
    if (!quiet && !slowHead)
        return arm(socket, *watched);
    // Copied out first, because forget erases the entry that holds it.
    const QPointer<QSslSocket> connection = watched->socket;
    forget(socket);
    if (!connection)
        return;
    // What waits for a client that reads nothing would keep a graceful close waiting for ever.
    if (connection->bytesToWrite() > 0 || connection->encryptedBytesToWrite() > 0)
        connection->abort();
    else
        connection->disconnectFromHost();
    // Deletion waits for the event loop, after the abort or close has been issued.
    connection->deleteLater();
}

ConnectionWatch::Watched *ConnectionWatch::find(const QTcpSocket *socket)
{
    const auto it = m_watched.find(socket);
    return it == m_watched.end() ? nullptr : &it->second;
}

} // namespace veyra::devserver
