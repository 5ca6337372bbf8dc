#include "devserver/tls_listener.h"

#include "devserver/store_bounds.h"

#include <QSslSocket>

namespace veyra::devserver {

namespace {

// Qt's accept loop takes every connection the system has queued before it looks at whether
// accepting was paused, but stops before the next one once the pending connections reach their
// maximum: with none allowed, it stops at once.
constexpr int kNoMorePending = 0;

} // namespace

TlsListener::TlsListener(const QSslConfiguration &tls, Clock &clock, QObject *parent)
    : QTcpServer(parent)
    , m_tls(tls)
    , m_clock(&clock)
{
    setMaxPendingConnections(int(kMaxConnectionsInHandshake));
    connect(this, &QTcpServer::acceptError, this, [this] {
        m_acceptRetry = m_clock->singleShot(kAcceptRetry, [this] {
            // Unless the handshakes under way hold it back: their end starts it again.
            if (maxPendingConnections() != kNoMorePending)
                resumeAccepting();
        });
    });
}

TlsListener::~TlsListener()
{
    // The sockets go after this object; their last signals must not reach it half destroyed.
    for (const auto &[socket, timer] : m_handshakes)
        socket->disconnect(this);
}

void TlsListener::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(m_tls);
    m_handshakes.emplace(
        socket, m_clock->singleShot(kHandshakeLimit, [this, socket] { fail(socket); }));
    if (qsizetype(m_handshakes.size()) >= kMaxConnectionsInHandshake)
        setMaxPendingConnections(kNoMorePending);

    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        release(socket);
        socket->disconnect(this);
        addPendingConnection(socket);
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { fail(socket); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { fail(socket); });
    Q_EMIT handshakeStarted(socket);
    socket->startServerEncryption();
}

bool TlsListener::release(QSslSocket *socket)
{
    if (m_handshakes.erase(socket) == 0)
        return false;
    if (maxPendingConnections() == kNoMorePending) {
        setMaxPendingConnections(int(kMaxConnectionsInHandshake));
        resumeAccepting();
    }
    return true;
}

void TlsListener::fail(QSslSocket *socket)
{
    if (!release(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace veyra::devserver
