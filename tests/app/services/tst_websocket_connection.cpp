/*
 * Exercises WebSocketConnection against loopback servers: `Endpoint` wraps a QWebSocketServer for
 * well-formed traffic, while RawWsEndpoint supplies hand-built handshake answers and frames and
 * records what the client writes back. Each test builds an endpoint first, opens a connection to
 * its URL through `WebSocketConnection::open` awaited with `test::await`, then attaches a `Watch`
 * to collect the connection's signals. Because everything runs on one thread, results only appear
 * while `test::waitUntil` spins the event loop, so every check on received data follows such a
 * wait. Failures are checked by text, close code, HTTP status and socket state on the far side.
 */
#include "raw_ws_endpoint.h"
#include "services/websocket_connection.h"
#include "support/await.h"
#include "support/suite.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

using namespace veyra;
using test::clientFrames;
using test::RawWsEndpoint;
using test::serverFrame;

namespace {

// Records what one connection reports.
struct Watch
{
    // Every lambda captures `this`, so each connect uses `context` as receiver; Qt drops those
    // connections when `context` dies with the Watch, and a connection outliving it never calls
    // into a destroyed object.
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
    // Counts `ended` signals; tests wait for it to turn positive rather than equal one.
    int ends = 0;
};

// A plain loopback endpoint that hands over the server side of each connection.
struct Endpoint
{
    QWebSocketServer server { QStringLiteral("test"), QWebSocketServer::NonSecureMode };
    // QPointer turns null if the socket is deleted; it holds only the most recent connection,
    // since each new one overwrites it.
    QPointer<QWebSocket> peer;
    QStringList received;

    Endpoint()
    {
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The server side of each connection is reparented to the server so it lives as long as
        // the endpoint, and its texts are appended to `received` in arrival order.
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            peer = server.nextPendingConnection();
            peer->setParent(&server);
            QObject::connect(peer, &QWebSocket::textMessageReceived, &server,
                [this](const QString &text) { received << text; });
        });
    }
    QString url() const
    {
        // The token is a marker that the refusal tests search for, to check it never leaks into a
        // failure message.
        return QStringLiteral("ws://127.0.0.1:%1/veyra/ws/u1?token=SECRET&device_type=desktop")
            .arg(server.serverPort());
    }
};

// The client may finish its handshake before the server's `newConnection` has run, so this waits
// for `peer` as well; without the wait, tests would dereference a null peer.
std::unique_ptr<WsConnection> openTo(Endpoint &endpoint)
{
    auto connection = test::await(WebSocketConnection::open(endpoint.url()));
    if (!test::waitUntil([&] { return !endpoint.peer.isNull(); }))
        throw std::runtime_error("the server saw no connection");
    return connection;
}

// What an opening failed with, and the HTTP status when the server refused the handshake.
std::pair<QString, std::optional<int>> openingFailure(const QString &url)
{
    try {
        // An opening that succeeds yields a connection that is dropped at once; the caller sees
        // the sentinel "opened" instead.
        test::await(WebSocketConnection::open(url));
    } catch (const WsHandshakeRefused &refusal) {
        return { QString::fromUtf8(refusal.what()), refusal.status() };
    } catch (const std::runtime_error &error) {
        return { QString::fromUtf8(error.what()), std::nullopt };
    }
    return { QStringLiteral("opened"), std::nullopt };
}

} // namespace

class TestWebSocketConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Text is sent before binary, so once the binary message has arrived the text must already be
    // in, and `texts` can be compared right after that single wait.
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
        // serverFrame's first argument is the first header byte, FIN bit plus opcode: 0x01 starts
        // a text without FIN, 0x89 is a final ping, 0x00 continues, 0x80 ends the message.
        RawWsEndpoint endpoint;
        // This character is three bytes in UTF-8 and the emoji four, so `left(1)` and `mid(1)` cut
        // the first inside a character, and `left(2)`/`mid(2)` cut the second.
        const QByteArray han = QStringLiteral("文").toUtf8();
        const QByteArray smile = QStringLiteral("😀").toUtf8();
        endpoint.toSend = serverFrame(0x01, "a" + han.left(1)) + serverFrame(0x89, "beat")
            + serverFrame(0x00, han.mid(1) + smile.left(2)) + serverFrame(0x80, smile.mid(2));
        auto connection = test::await(WebSocketConnection::open(endpoint.url()));
        Watch watch(*connection);
        QVERIFY(test::waitUntil([&] { return !watch.texts.isEmpty(); }));
        QCOMPARE(watch.texts, QStringList { QStringLiteral("a文😀") });
        QVERIFY(test::waitUntil([&] { return !endpoint.received.isEmpty(); }));
        // The ping's payload must come back unchanged in a pong, opcode 0xA, before anything the
        // client sends itself.
        QCOMPARE(clientFrames(endpoint.received),
            (QList<std::pair<int, QByteArray>> { { 0xA, "beat" } }));
        connection->send(QStringLiteral("好"));
        QVERIFY(test::waitUntil([&] { return clientFrames(endpoint.received).size() == 2; }));
        QCOMPARE(clientFrames(endpoint.received).last(),
            (std::pair<int, QByteArray>(0x1, QStringLiteral("好").toUtf8())));
    }

    // A server that breaks the protocol is told why in a close frame and the line is closed, by
    // the client, which says so; nothing the server sent after the fault is taken.
    void aBrokenFrameClosesWithItsCode()
    {
        RawWsEndpoint endpoint;
        // The first frame's payload must be rejected as UTF-8; the second frame checks that
        // nothing after the fault is delivered.
        endpoint.toSend = serverFrame(0x81, "\xC0\xAF") + serverFrame(0x81, "late");
        auto connection = test::await(WebSocketConnection::open(endpoint.url()));
        Watch watch(*connection);
        QVERIFY(test::waitUntil([&] { return watch.ends > 0; }));
        QCOMPARE(watch.texts, QStringList());
        QCOMPARE(watch.failures,
            QStringList {
                "closed by the client with code 1007: a text message that is not UTF-8" });
        // `closeCode` reports only a code received from the server, so a close the client started
        // leaves it empty.
        QCOMPARE(connection->closeCode(), std::nullopt); // none came from the server
        QVERIFY(test::waitUntil([&] { return !clientFrames(endpoint.received).isEmpty(); }));
        const auto sent = clientFrames(endpoint.received);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().first, 0x8);
        // A close payload opens with the two-byte status code, which must match the 1007 named in
        // the failure text.
        QCOMPARE(sent.first().second.left(2), QByteArray("\x03\xEF", 2));
    }

    // An answer that is no WebSocket upgrade for this handshake opens nothing.
    void aWrongAnswerOpensNothing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("failure");
        // A well-formed 101 answer whose accept value was not computed from this request's key
        // must still be refused.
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
        // Rows are matched by substring, so each failure column holds only the part of the message
        // that names the cause.
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << "over HTTP";
        QTest::newRow("a refusal")
            << QByteArray("HTTP/1.1 403 Forbidden\r\n\r\n") << "HTTP status 403 (Forbidden)";
    }
    void aWrongAnswerOpensNothing()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        RawWsEndpoint endpoint;
        endpoint.answer = answer;
        const QString said = openingFailure(endpoint.url()).first;
        QVERIFY2(said.contains(failure), qPrintable(said));
        // Beyond the error, the client must also close its TCP socket, which the raw endpoint sees
        // as disconnection.
        QVERIFY(test::waitUntil(
            [&] { return endpoint.peer->state() == QAbstractSocket::UnconnectedState; }));
    }

    // However many pings come at once, each turn of the event loop answers at most one, the
    // newest, so a flood costs neither a pong apiece nor a list of them; what follows still comes.
    void aFloodOfPingsIsAnsweredForTheNewest()
    {
        // Odd indices send empty pings and even ones carry their index, so both payload shapes are
        // covered; with `kPings` at 200000 the bound below allows fewer than 2000 pongs.
        constexpr int kPings = 200000;
        RawWsEndpoint endpoint;
        for (int i = 0; i < kPings; ++i)
            endpoint.toSend += serverFrame(0x89, i % 2 ? QByteArray() : QByteArray::number(i));
        endpoint.toSend += serverFrame(0x89, "newest") + serverFrame(0x81, "after");
        auto connection = test::await(WebSocketConnection::open(endpoint.url()));
        Watch watch(*connection);
        // Waiting for the "newest" pong as well as the text ensures the whole flood was processed,
        // not just its start.
        QVERIFY(test::waitUntil([&] {
            const auto pongs = clientFrames(endpoint.received);
            return !watch.texts.isEmpty() && !pongs.isEmpty() && pongs.last().second == "newest";
        }));
        QCOMPARE(watch.texts, QStringList { "after" });
        const auto pongs = clientFrames(endpoint.received);
        QVERIFY2(pongs.size() < kPings / 100, qPrintable(QString::number(pongs.size())));
        // Every frame the client sent must be a pong: a close frame here would mean the flood was
        // treated as a fault.
        for (const auto &[opcode, payload] : pongs)
            QCOMPARE(opcode, 0xA);
        QCOMPARE(watch.failures, QStringList());
    }

    // A server that takes nothing of what it is sent: once what waits to go passes the bound, the
    // client drops the line, and says why.
    void aServerThatDoesNotReadLosesTheLine()
    {
        RawWsEndpoint endpoint;
        endpoint.reads = false;
        auto connection = test::await(WebSocketConnection::open(endpoint.url()));
        Watch watch(*connection);
        // Each message is 64 KiB; at most 1024 are sent, 64 MiB in all, and the loop stops at the
        // first failure.
        const QString text(64 * 1024, QLatin1Char('x'));
        // Far more than the system's buffers of a loopback line hold.
        for (int sent = 0; watch.failures.isEmpty() && sent < 1024; ++sent) {
            connection->send(text);
            // Lets the socket write and the connection notice its backlog between sends; without
            // it nothing would drain or be checked.
            QCoreApplication::processEvents();
        }
        QCOMPARE(watch.failures.size(), 1);
        QVERIFY2(watch.failures.first().startsWith(
                     QLatin1String("dropped by the client: the server has not read the last ")),
            qPrintable(watch.failures.first()));
        QVERIFY(test::waitUntil([&] { return watch.ends > 0; }));
        // After the line is dropped, `send` throws instead of queuing.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, connection->send(QStringLiteral("late")));
    }

    void serverCloseCodeIsReported_data()
    {
        QTest::addColumn<int>("code");
        // 4401 and 4402 lie in the range the standard leaves for application use; 1001 is a
        // standard code, so both kinds must pass through unchanged.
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
        // A close the server starts is a normal end, not a failure.
        QCOMPARE(watch.failures, QStringList());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, connection->send(QStringLiteral("late")));
    }

    void oversizedMessageClosesTheConnection()
    {
        Endpoint endpoint;
        auto connection = openTo(endpoint);
        Watch watch(*connection);
        // One ASCII character per byte, so the message is one more than `kIncomingLimit` long in
        // both characters and UTF-8 bytes.
        endpoint.peer->sendTextMessage(
            QString(qsizetype(WebSocketConnection::kIncomingLimit) + 1, QLatin1Char('x')));
        QVERIFY(test::waitUntil([&] { return watch.ends > 0; }));
        QCOMPARE(watch.texts, QStringList());
        QCOMPARE(watch.failures,
            QStringList { "closed by the client with code 1009: a message over the limit" });
        QVERIFY(test::waitUntil([&] {
            // The client tells the server why it closed: 1009, too much data.
            return endpoint.peer->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData;
        }));
    }

    void droppedLineHasNoCloseCode()
    {
        Endpoint endpoint;
        auto connection = openTo(endpoint);
        Watch watch(*connection);
        // `abort` drops the TCP line without a close frame, so no code is ever received.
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
        // `peerClosed` is a local captured by reference; the connection uses the endpoint's server
        // as context, so it cannot outlive the endpoint.
        QObject::connect(
            peer, &QWebSocket::disconnected, &endpoint.server, [&] { peerClosed = true; });
        connection->close();
        // Destroying the wrapper right after `close` checks that the close handshake still reaches
        // the server with a normal code.
        connection.reset(); // the closing handshake goes on without the wrapper
        QVERIFY(test::waitUntil([&] { return peerClosed; }));
        QCOMPARE(peer->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    }

    // The status comes as a number: the reason phrase after it may say anything.
    void refusedHandshakeNamesTheStatus_data()
    {
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<int>("status");
        QTest::newRow("401") << QByteArray("HTTP/1.1 401 Unauthorized") << 401;
        // This row puts a different status number in the reason phrase, so only a parser reading
        // the status field gets 503.
        QTest::newRow("503 with 401 in its reason")
            << QByteArray("HTTP/1.1 503 401 upstream refused") << 503;
    }
    void refusedHandshakeNamesTheStatus()
    {
        QFETCH(QByteArray, statusLine);
        QFETCH(int, status);
        RawWsEndpoint endpoint;
        // `Content-Length: 0` marks the answer as complete with an empty body.
        endpoint.answer = statusLine + "\r\nContent-Length: 0\r\n\r\n";
        const auto [failure, refusal] = openingFailure(endpoint.url());
        QCOMPARE(refusal, status);
        QVERIFY2(failure.contains(QString::number(status)), qPrintable(failure));
        // The URL carries a token; the failure text must not repeat it.
        QVERIFY2(!failure.contains(QLatin1String("SECRET")), qPrintable(failure));
    }

    void unreachableServerFailsWithoutAStatus()
    {
        // Listening then closing yields a local port that nothing accepts on, so connecting is
        // refused before any HTTP exchange.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        const auto [failure, refusal] = openingFailure(
            QStringLiteral("ws://127.0.0.1:%1/veyra/ws/u1?token=SECRET").arg(port));
        QVERIFY(failure != QLatin1String("opened"));
        QCOMPARE(refusal, std::nullopt);
        QVERIFY2(!failure.contains(QLatin1String("SECRET")), qPrintable(failure));
    }

    // A server that accepts the line but never answers the handshake: giving up on the attempt
    // closes its socket instead of leaving the connection open.
    void anAbortedOpeningClosesItsSocket()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // The abort handle is shared with the opening so the test can cancel it from outside while
        // the handshake is pending.
        auto abort = std::make_shared<WsOpenAbort>();
        auto opening = WebSocketConnection::open(
            QStringLiteral("ws://127.0.0.1:%1/veyra/ws/u1?token=SECRET").arg(silent.serverPort()),
            abort);
        QVERIFY(test::waitUntil([&] { return silent.hasPendingConnections(); }));
        QTcpSocket *peer = silent.nextPendingConnection();
        // Bytes on the server side show the client has connected and sent its request, so the
        // abort hits an opening that is waiting for an answer.
        QVERIFY(test::waitUntil([&] { return peer->bytesAvailable() > 0; })); // the handshake came
        QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);

        abort->abort();
        QVERIFY(
            test::waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
        // Once aborted, awaiting the opening throws instead of yielding a connection.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::await(std::move(opening)));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestWebSocketConnection)
#include "tst_websocket_connection.moc"
