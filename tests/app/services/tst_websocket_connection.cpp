#include "services/websocket_connection.h"
#include "support/await.h"
#include "support/suite.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <stdexcept>

using namespace veyra;

namespace {

// Records what one connection reports.
struct Watch
{
    explicit Watch(WsConnection &connection)
    {
        QObject::connect(&connection, &WsConnection::textReceived, &context,
            [this](const QString &text) { texts << text; });
        QObject::connect(&connection, &WsConnection::binaryReceived, &context,
            [this](const QByteArray &data) { binaries << data; });
        QObject::connect(&connection, &WsConnection::failed, &context,
            [this](const QString &description) { failures << description; });
        QObject::connect(&connection, &WsConnection::ended, &context, [this] { ++ends; });
    }

    QObject context;
    QStringList texts;
    QList<QByteArray> binaries;
    QStringList failures;
    int ends = 0;
};

// A plain loopback endpoint that hands over the server side of each connection.
struct Endpoint
{
    QWebSocketServer server { QStringLiteral("test"), QWebSocketServer::NonSecureMode };
    QPointer<QWebSocket> peer;
    QStringList received;

    Endpoint()
    {
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            peer = server.nextPendingConnection();
            peer->setParent(&server);
            QObject::connect(peer, &QWebSocket::textMessageReceived, &server,
                [this](const QString &text) { received << text; });
        });
    }
    QString url() const
    {
        return QStringLiteral("ws://127.0.0.1:%1/veyra/ws/u1?token=SECRET&device_type=desktop")
            .arg(server.serverPort());
    }
};

std::unique_ptr<WsConnection> openTo(Endpoint &endpoint)
{
    auto connection = test::await(WebSocketConnection::open(endpoint.url()));
    if (!test::waitUntil([&] { return !endpoint.peer.isNull(); }))
        throw std::runtime_error("the server saw no connection");
    return connection;
}

QString openingFailure(const QString &url)
{
    try {
        test::await(WebSocketConnection::open(url));
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("opened");
}

} // namespace

class TestWebSocketConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framesTravelWholeBothWays()
    {
        Endpoint endpoint;
        auto connection = openTo(endpoint);
        Watch watch(*connection);
        // Larger than the server's outgoing frame size, so it travels as several frames.
        const QString large(endpoint.peer->outgoingFrameSize() * 2 + 1, QLatin1Char('x'));
        endpoint.peer->sendTextMessage(large);
        endpoint.peer->sendBinaryMessage(QByteArray("\x01\x02", 2));
        QVERIFY(test::waitUntil([&] { return !watch.binaries.isEmpty(); }));
        QCOMPARE(watch.texts, QStringList { large });
        connection->send(QStringLiteral(R"({"type":"ping"})"));
        QVERIFY(test::waitUntil([&] { return !endpoint.received.isEmpty(); }));
        QCOMPARE(endpoint.received, QStringList { R"({"type":"ping"})" });
    }

    void serverCloseCodeIsReported_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("token refused") << 4401;
        QTest::newRow("device revoked") << 4402;
        QTest::newRow("going away") << 1001;
    }
    void serverCloseCodeIsReported()
    {
        QFETCH(int, code);
        Endpoint endpoint;
        auto connection = openTo(endpoint);
        Watch watch(*connection);
        endpoint.peer->close(QWebSocketProtocol::CloseCode(code));
        QVERIFY(test::waitUntil([&] { return watch.ends > 0; }));
        QCOMPARE(connection->closeCode(), code);
        QCOMPARE(watch.failures, QStringList());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, connection->send(QStringLiteral("late")));
    }

    void oversizedMessageClosesTheConnection()
    {
        Endpoint endpoint;
        auto connection = openTo(endpoint);
        Watch watch(*connection);
        endpoint.peer->sendTextMessage(
            QString(qsizetype(WebSocketConnection::kIncomingLimit) + 1, QLatin1Char('x')));
        QVERIFY(test::waitUntil([&] { return watch.ends > 0; }));
        QCOMPARE(watch.texts, QStringList());
        QCOMPARE(connection->closeCode(), int(QWebSocketProtocol::CloseCodeTooMuchData));
    }

    void droppedLineHasNoCloseCode()
    {
        Endpoint endpoint;
        auto connection = openTo(endpoint);
        Watch watch(*connection);
        endpoint.peer->abort();
        QVERIFY(test::waitUntil([&] { return watch.ends > 0; }));
        QCOMPARE(connection->closeCode(), std::nullopt);
    }

    void clientCloseEndsTheConnection()
    {
        Endpoint endpoint;
        auto connection = openTo(endpoint);
        QPointer<QWebSocket> peer = endpoint.peer;
        bool peerClosed = false;
        QObject::connect(
            peer, &QWebSocket::disconnected, &endpoint.server, [&] { peerClosed = true; });
        connection->close();
        connection.reset(); // the closing handshake goes on without the wrapper
        QVERIFY(test::waitUntil([&] { return peerClosed; }));
        QCOMPARE(peer->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    }

    void refusedHandshakeNamesTheStatus()
    {
        // An endpoint that answers every opening handshake with 401.
        QTcpServer refuser;
        QVERIFY(refuser.listen(QHostAddress::LocalHost));
        QObject::connect(&refuser, &QTcpServer::newConnection, &refuser, [&refuser] {
            QTcpSocket *socket = refuser.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
            });
        });
        const QString failure = openingFailure(
            QStringLiteral("ws://127.0.0.1:%1/veyra/ws/u1?token=SECRET").arg(refuser.serverPort()));
        QVERIFY2(failure.contains(QLatin1String("401")), qPrintable(failure));
        QVERIFY2(!failure.contains(QLatin1String("SECRET")), qPrintable(failure));
    }

    void unreachableServerFailsWithoutAStatus()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        const QString failure = openingFailure(
            QStringLiteral("ws://127.0.0.1:%1/veyra/ws/u1?token=SECRET").arg(port));
        QVERIFY(failure != QLatin1String("opened"));
        QVERIFY2(!failure.contains(QLatin1String("SECRET")), qPrintable(failure));
    }

    // A server that accepts the line but never answers the handshake: giving up on the attempt
    // closes its socket instead of leaving the connection open.
    void anAbortedOpeningClosesItsSocket()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        auto abort = std::make_shared<WsOpenAbort>();
        auto opening = WebSocketConnection::open(
            QStringLiteral("ws://127.0.0.1:%1/veyra/ws/u1?token=SECRET").arg(silent.serverPort()),
            abort);
        QVERIFY(test::waitUntil([&] { return silent.hasPendingConnections(); }));
        QTcpSocket *peer = silent.nextPendingConnection();
        QVERIFY(test::waitUntil([&] { return peer->bytesAvailable() > 0; })); // the handshake came
        QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);

        abort->abort();
        QVERIFY(
            test::waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::await(std::move(opening)));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestWebSocketConnection)
#include "tst_websocket_connection.moc"
