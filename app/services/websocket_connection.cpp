#include "services/websocket_connection.h"

#include "utils/err.h"
#include "utils/redact.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <chrono>
#include <stdexcept>

namespace veyra {

namespace {

// How long a dropped connection may take to finish its closing handshake before the socket goes.
constexpr std::chrono::seconds kCloseGrace { 3 };

bool isSettled(QAbstractSocket::SocketState state)
{
    return state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState;
}

} // namespace

QCoro::Task<std::unique_ptr<WsConnection>> WebSocketConnection::open(
    QString url, std::shared_ptr<WsOpenAbort> abort)
{
    if (abort && abort->isAborted())
        throw std::runtime_error("the push connection attempt was abandoned");
    auto socket = std::make_unique<QWebSocket>();
    socket->setMaxAllowedIncomingFrameSize(kIncomingLimit);
    socket->setMaxAllowedIncomingMessageSize(kIncomingLimit);
    QMetaObject::Connection onAbort;
    if (abort)
        onAbort = QObject::connect(abort.get(), &WsOpenAbort::aborted, socket.get(),
            [raw = socket.get()] { raw->abort(); });
    socket->open(QUrl(url));
    while (!isSettled(socket->state()))
        co_await qCoro(socket.get(), &QWebSocket::stateChanged);
    QObject::disconnect(onAbort);
    if (abort && abort->isAborted())
        throw std::runtime_error("the push connection attempt was abandoned");
    if (socket->state() != QAbstractSocket::ConnectedState)
        throw std::runtime_error(redactUrlQueries(socket->errorString()).toStdString());
    co_return std::unique_ptr<WsConnection>(new WebSocketConnection(socket.release()));
}

WebSocketConnection::WebSocketConnection(QWebSocket *socket)
    : m_socket(socket)
{
    QObject::connect(m_socket, &QWebSocket::textMessageReceived, this, &WsConnection::textReceived);
    QObject::connect(
        m_socket, &QWebSocket::binaryMessageReceived, this, &WsConnection::binaryReceived);
    // The socket closes itself in answer to the server's close frame; a close it did not start
    // here therefore means the server's close code is the one to tell.
    QObject::connect(m_socket, &QWebSocket::aboutToClose, this, [this] {
        if (!m_closeStarted)
            m_closeFrameReceived = true;
    });
    QObject::connect(
        m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
            // A transport error after the server's close frame (the server dropping the line first)
            // is part of an orderly end, whose close code must not be lost behind the error.
            if (!m_closeFrameReceived)
                Q_EMIT failed(redactUrlQueries(m_socket->errorString()));
        });
    QObject::connect(m_socket, &QWebSocket::disconnected, this, &WsConnection::ended);
}

WebSocketConnection::~WebSocketConnection()
{
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        delete m_socket;
        return;
    }
    if (!m_closeStarted)
        m_socket->close();
    // Let the closing handshake finish; the application takes the socket if it never does.
    m_socket->setParent(QCoreApplication::instance());
    QObject::connect(m_socket, &QWebSocket::disconnected, m_socket, &QObject::deleteLater);
    QTimer::singleShot(kCloseGrace, m_socket, &QObject::deleteLater);
}

void WebSocketConnection::send(const QString &text)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        throw std::runtime_error("the push connection is not open");
    m_socket->sendTextMessage(text);
}

void WebSocketConnection::close()
{
    try {
        m_closeStarted = true;
        m_socket->close();
    } catch (...) {
        reportError(
            QStringLiteral("WebSocket._WebSocketConnection.close"), std::current_exception());
    }
}

std::optional<int> WebSocketConnection::closeCode() const
{
    if (!m_closeFrameReceived)
        return std::nullopt;
    return int(m_socket->closeCode());
}

} // namespace veyra
