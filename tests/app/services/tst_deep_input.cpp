/*
 * Checks that JSON nested far too deep is refused without crashing on each path it can arrive by:
 * an API history page, a pushed WebSocket frame, a stored preference file, and a request body and
 * a client frame sent to the development server. Every case gets a fresh server fixture from init,
 * which cleanup drops. Tokens for the test user are issued straight from the server's state.
 * deepValue builds the nested text that every case embeds.
 */
#include "devserver/push_channel.h"
#include "services/api_exception.h"
#include "services/api_service.h"
#include "services/websocket_service.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "utils/debug_log.h"
#include "utils/preference_store.h"

#include <QDir>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

using namespace veyra;

namespace {

// What any sender can post: a card nested 100,000 levels deep, about 600 KB.
constexpr int kDepth = 100000;

QByteArray deepValue(int depth = kDepth)
{
    // The result is depth copies of {"a": then 1 then depth closing braces, so depth 2 gives
    // {"a":{"a":1}}. Each level costs 6 bytes, so the default depth of 100,000 makes about 600 KB.
    return QByteArray(R"({"a":)").repeated(depth) + "1" + QByteArray(depth, '}');
}

QByteArray deepMessage()
{
    // A well-formed message whose card_payload is the deep value, so only the nesting can be the
    // reason for refusing it.
    return R"({"id":"m1","chat_id":"p1","sender_id":"u1002","content_type":"card","content":"x",)"
           R"("created_at":"2026-01-01T00:00:00","card_payload":)"
        + deepValue() + "}";
}

} // namespace

// Runs with a 1 MiB stack (see CMakeLists.txt), so unbounded recursion over such a value crashes
// here rather than passing on a large default stack.
class TestDeepInput : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::DevServerFixture> m_fixture;

    // The token is issued at the server's own current time, so the server accepts it as fresh.
    QString aliceToken()
    {
        return m_fixture->server()
            .state()
            .issueTokens(QString::fromUtf8(test::kAlice.id), m_fixture->server().now())
            .accessToken;
    }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<test::DevServerFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void historyPageIsRefusedWithADecodeError()
    {
        // The server answers the next request on the history path with this page, as status 200
        // and JSON.
        m_fixture->server().answerNext(1, 200, R"({"messages":[)" + deepMessage() + "]}",
            "application/json", QStringLiteral("/veyra/api/chat/history"));
        ApiService api;
        api.setAccessToken(aliceToken());
        try {
            test::await(api.getHistory(QStringLiteral("p1"), 50));
            QFAIL("the page was accepted");
        } catch (const ApiException &error) {
            // The refusal must be a BadAnswer whose text names the depth limit, not a crash or a
            // network error.
            QCOMPARE(error.kind(), ApiException::Kind::BadAnswer);
            QVERIFY2(error.text().contains(QLatin1String("nested deeper than")),
                qPrintable(error.text()));
        }
    }

    void pushFrameIsReportedAndDropped()
    {
        const QString alice = QString::fromUtf8(test::kAlice.id);
        const QString token = aliceToken();
        DebugLogCapture log;
        WebSocketService ws(
            [token]() -> QCoro::Task<std::optional<QString>> { co_return QString(token); },
            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        QList<WsEvent> events;
        QObject context;
        QObject::connect(&ws, &WebSocketService::eventRaised, &context,
            [&events](const WsEvent &event) { events << event; });
        test::await(ws.connect(alice, token, std::nullopt));
        QVERIFY(ws.isConnected());

        m_fixture->server().pushChannel().sendText(
            alice, QString::fromUtf8(R"({"type":"new_message","message":)" + deepMessage() + "}"));
        // Frames on one socket arrive in order, so once the later friend request is seen, the deep
        // frame has already been handled.
        m_fixture->server().push(alice, Json { { "type", "friend_request" } });
        QVERIFY(test::waitUntil([&] {
            return std::any_of(events.begin(), events.end(),
                [](const WsEvent &event) { return event.type() == WsEventType::friendRequest; });
        }));
        QVERIFY(std::none_of(events.begin(), events.end(),
            [](const WsEvent &event) { return event.type() == WsEventType::newMessage; }));
        // The deep frame was dropped with exactly one log line from the frame handler, and the
        // connection stayed up.
        QCOMPARE(log.lines().filter(QStringLiteral("WebSocket._doConnect.handleFrame")).size(), 1);
        QVERIFY(ws.isConnected());
        ws.dispose();
    }

    void storedPreferenceIsSetAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"server_host":"h:1","chat_backdrop":)" + deepValue() + "}");
        file.close();
        PreferenceStore store(path);
        // The unreadable file is set aside under a prefs.json.corrupt- name. The store starts
        // empty and reports no read failure, so the other key in the file is lost along with the
        // deep one.
        QVERIFY(store.keys().isEmpty());
        QVERIFY(!store.readFailure());
        QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("prefs.json.corrupt-*") }).size(), 1);
    }

    void serverRefusesADeepBodyAndFrameAndGoesOn()
    {
        const QString base = QStringLiteral("https://") + m_fixture->host();
        const QByteArray token = aliceToken().toUtf8();
        QNetworkAccessManager http;
        QNetworkRequest request(QUrl(base + QStringLiteral("/veyra/api/chat/send")));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = http.post(request,
            R"({"chat_id":"p1","content_type":"card","content":"x","card_payload":)" + deepValue()
                + "}");
        QVERIFY(test::waitUntil([reply] { return reply->isFinished(); }));
        // The server refuses the deep body with 422 instead of failing.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 422);
        reply->deleteLater();

        QWebSocket socket;
        QStringList received;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
            [&received](const QString &text) { received << text; });
        socket.open(QUrl(QStringLiteral("wss://") + m_fixture->host() + QStringLiteral("/veyra/ws/")
            + QString::fromUtf8(test::kAlice.id) + QStringLiteral("?token=")
            + QString::fromUtf8(token)));
        QVERIFY(test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        // A client's frame is bounded in bytes first: the deepest one within that bound.
        const int frameDepth = int(devserver::PushChannel::kClientFrameLimit / 8);
        socket.sendTextMessage(
            QString::fromUtf8(R"({"type":"typing","chat_id":)" + deepValue(frameDepth) + "}"));
        socket.sendTextMessage(QStringLiteral(R"({"type":"ping"})"));
        QVERIFY(test::waitUntil([&] { return !received.isEmpty(); }));
        // The deep frame gets no reply, and the following ping is still answered, which shows the
        // channel went on.
        QCOMPARE(received, QStringList { QStringLiteral(R"({"type":"pong"})") });
    }
};

QTEST_GUILESS_MAIN(TestDeepInput)
#include "tst_deep_input.moc"
