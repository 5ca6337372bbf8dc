#include "services/websocket_connection.h"
#include "support/await.h"
#include "support/suite.h"

#include <QCryptographicHash>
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

// An endpoint that speaks the protocol by hand: it answers the opening handshake (as it is told,
// else as the standard says) and then writes exactly the bytes it is given.
struct RawEndpoint
{
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    QByteArray answer; // "{accept}" stands for the key's proof
    QByteArray toSend;
    QByteArray received; // what the client sent after its handshake

    RawEndpoint()
        : answer("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                 "Upgrade\r\nSec-WebSocket-Accept: {accept}\r\n\r\n")
    {
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            peer = server.nextPendingConnection();
            auto request = std::make_shared<QByteArray>();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, request] {
                if (!request->endsWith("\r\n\r\n")) {
                    *request += peer->readAll();
                    const qsizetype end = request->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    received = request->mid(end + 4);
                    request->truncate(end + 4);
                    const qsizetype key = request->indexOf("Sec-WebSocket-Key: ") + 19;
                    const QByteArray proof = QCryptographicHash::hash(
                        request->mid(key, request->indexOf('\r', key) - key)
                            + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                        QCryptographicHash::Sha1)
                                                 .toBase64();
                    peer->write(QByteArray(answer).replace("{accept}", proof) + toSend);
                    return;
                }
                received += peer->readAll();
            });
        });
    }
    QString url() const
    {
        return QStringLiteral("ws://127.0.0.1:%1/veyra/ws/u1?token=SECRET")
            .arg(server.serverPort());
    }
};

// An unmasked frame as a server writes it; `first` holds the final bit and the opcode.
QByteArray serverFrame(int first, const QByteArray &payload)
{
    return QByteArray(1, char(first)) + char(payload.size()) + payload;
}

// The frames a client sent, each as its opcode and unmasked payload.
QList<std::pair<int, QByteArray>> clientFrames(const QByteArray &bytes)
{
    QList<std::pair<int, QByteArray>> frames;
    for (qsizetype at = 0; at + 6 <= bytes.size();) {
        const int size = bytes[at + 1] & 0x7F; // only short frames here
        const QByteArray mask = bytes.mid(at + 2, 4);
        QByteArray payload = bytes.mid(at + 6, size);
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(payload[i] ^ mask[i % 4]);
        frames.append({ bytes[at] & 0x0F, payload });
        at += 6 + size;
    }
    return frames;
}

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

    // The standard lets a server split a text between frames anywhere, inside a character too:
    // the message arrives whole. A ping between its frames is answered.
    void aTextSplitInsideACharacterArrivesWhole()
    {
        RawEndpoint endpoint;
        const QByteArray han = QStringLiteral("文").toUtf8();
        const QByteArray smile = QStringLiteral("😀").toUtf8();
        endpoint.toSend = serverFrame(0x01, "a" + han.left(1)) + serverFrame(0x89, "beat")
            + serverFrame(0x00, han.mid(1) + smile.left(2)) + serverFrame(0x80, smile.mid(2));
        auto connection = test::await(WebSocketConnection::open(endpoint.url()));
        Watch watch(*connection);
        QVERIFY(test::waitUntil([&] { return !watch.texts.isEmpty(); }));
        QCOMPARE(watch.texts, QStringList { QStringLiteral("a文😀") });
        QVERIFY(test::waitUntil([&] { return !endpoint.received.isEmpty(); }));
        QCOMPARE(clientFrames(endpoint.received),
            (QList<std::pair<int, QByteArray>> { { 0xA, "beat" } }));
        connection->send(QStringLiteral("好"));
        QVERIFY(test::waitUntil([&] { return clientFrames(endpoint.received).size() == 2; }));
        QCOMPARE(clientFrames(endpoint.received).last(),
            (std::pair<int, QByteArray>(0x1, QStringLiteral("好").toUtf8())));
    }

    // A server that breaks the protocol is told why in a close frame and the line is closed;
    // nothing it sent after the fault is taken.
    void aBrokenFrameClosesWithItsCode()
    {
        RawEndpoint endpoint;
        endpoint.toSend = serverFrame(0x81, "\xC0\xAF") + serverFrame(0x81, "late");
        auto connection = test::await(WebSocketConnection::open(endpoint.url()));
        Watch watch(*connection);
        QVERIFY(test::waitUntil([&] { return watch.ends > 0; }));
        QCOMPARE(watch.texts, QStringList());
        QCOMPARE(connection->closeCode(), 1007);
        QVERIFY(test::waitUntil([&] { return !clientFrames(endpoint.received).isEmpty(); }));
        const auto sent = clientFrames(endpoint.received);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().first, 0x8);
        QCOMPARE(sent.first().second.left(2), QByteArray("\x03\xEF", 2));
    }

    // An answer that is no WebSocket upgrade for this handshake opens nothing.
    void aWrongAnswerOpensNothing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("failure");
        QTest::newRow("another key's proof") << QByteArray(
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
            "Connection: Upgrade\r\nSec-WebSocket-Accept: x3JJHMbDL1EzLkh9GBhXDw==\r\n\r\n")
                                             << "not a WebSocket upgrade";
        QTest::newRow("no upgrade")
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: {accept}\r\n\r\n")
            << "not a WebSocket upgrade";
        QTest::newRow("an extension not asked for")
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                          "Connection: keep-alive, Upgrade\r\nSec-WebSocket-Accept: {accept}\r\n"
                          "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n")
            << "extension";
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << "over HTTP";
        QTest::newRow("a refusal")
            << QByteArray("HTTP/1.1 403 Forbidden\r\n\r\n") << "HTTP status 403 (Forbidden)";
    }
    void aWrongAnswerOpensNothing()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        RawEndpoint endpoint;
        endpoint.answer = answer;
        const QString said = openingFailure(endpoint.url());
        QVERIFY2(said.contains(failure), qPrintable(said));
        QVERIFY(test::waitUntil(
            [&] { return endpoint.peer->state() == QAbstractSocket::UnconnectedState; }));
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
