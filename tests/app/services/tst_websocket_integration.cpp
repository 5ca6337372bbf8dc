#include "devserver/push_channel.h"
#include "devserver/state_builder.h"
#include "services/api_service.h"
#include "services/websocket_connection.h"
#include "services/websocket_service.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "utils/debug_log.h"
#include "ws_event_text.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace veyra;
using test::dataOf;
using test::nameOf;
using namespace std::chrono_literals;

namespace {

// The account's stored tokens, as the store keeps them.
struct Account
{
    QString userId;
    QString accessToken;
    QString refreshToken;
    QString deviceId;
};

QCoro::Task<std::optional<QString>> storedToken(const Account *account)
{
    // A copy: QCoro moves from an lvalue given to co_return.
    co_return std::optional<QString>(account->accessToken);
}

// The refresher the store installs: renews the pair through the server and keeps it.
QCoro::Task<std::optional<QString>> refreshOverApi(ApiService *api, Account *account)
{
    const QString refreshToken = account->refreshToken;
    const ApiResponse response = co_await api->refreshToken(refreshToken);
    if (!response.isSuccess() || !response.data)
        co_return std::nullopt;
    account->accessToken = json::toQString(response.data->at("access_token"));
    account->refreshToken = json::toQString(response.data->at("refresh_token"));
    co_return std::optional<QString>(account->accessToken);
}

// A frame as an event carries it.
Json frameOf(const QString &data)
{
    return json::parse(data.toUtf8()).value_or(Json());
}

// One signed-in client: its REST client with the shared refresh, and its push channel wired to
// them as the store wires it.
class Client
{
public:
    Client(Clock &clock, RandomSource &random)
        : m_service([this] { return storedToken(&account); },
            [this] { return api.refreshAuthToken(); }, clock, random)
    {
        api.setTokenRefresher([this] { return refreshOverApi(&api, &account); });
        QObject::connect(&m_service, &WebSocketService::eventRaised, &m_context,
            [this](const WsEvent &event) { m_events << event; });
    }
    ~Client() { m_service.dispose(); }

    WebSocketService &ws() { return m_service; }

    void signIn(const test::SeedAccount &seed, const QString &installId = QStringLiteral("pc-1"))
    {
        const Json device { { "install_id", installId.toStdString() }, { "device_type", "desktop" },
            { "device_name", "test-pc" }, { "platform", "windows" } };
        const ApiResponse response = test::await(api.login(
            QString::fromUtf8(seed.loginId), QString::fromUtf8(seed.password), true, device));
        if (response.statusCode != 200 || !response.data)
            throw std::runtime_error("sign-in failed");
        account.userId = QString::fromUtf8(seed.id);
        account.accessToken = json::toQString(response.data->at("access_token"));
        account.refreshToken = json::toQString(response.data->at("refresh_token"));
        account.deviceId = json::toQString(response.data->at("device_id"));
        api.setAccessToken(account.accessToken);
    }

    void connect()
    {
        test::await(m_service.connect(account.userId, account.accessToken, account.deviceId));
    }

    QStringList names() const
    {
        QStringList names;
        for (const WsEvent &event : m_events)
            names << nameOf(event.type());
        return names;
    }
    int count(WsEventType type) const
    {
        return int(std::count_if(m_events.begin(), m_events.end(),
            [type](const WsEvent &event) { return event.type() == type; }));
    }
    // The data of the latest event of the type.
    QString lastData(WsEventType type) const
    {
        for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
            if (it->type() == type)
                return dataOf(*it);
        }
        return QStringLiteral("<not raised>");
    }
    // The data of every event of the type, in the order raised.
    QStringList allData(WsEventType type) const
    {
        QStringList all;
        for (const WsEvent &event : m_events) {
            if (event.type() == type)
                all << dataOf(event);
        }
        return all;
    }
    bool waitFor(WsEventType type, int times = 1) const
    {
        return test::waitUntil([&] { return count(type) >= times; });
    }

    Account account;
    ApiService api;

private:
    QObject m_context;
    QList<WsEvent> m_events;
    WebSocketService m_service;
};

// The most a count went up in one turn of the event loop while the sampler lives: a call that posts
// itself anew reads it once a turn.
class TurnSampler : public QObject
{
public:
    explicit TurnSampler(std::function<int()> count)
        : m_count(std::move(count))
        , m_last(m_count())
    {
        sample();
    }

    // The turn under way included.
    int mostInATurn() const { return std::max(m_most, m_count() - m_last); }

private:
    void sample()
    {
        const int now = m_count();
        m_most = std::max(m_most, now - m_last);
        m_last = now;
        QMetaObject::invokeMethod(this, &TurnSampler::sample, Qt::QueuedConnection);
    }

    std::function<int()> m_count;
    int m_last;
    int m_most = 0;
};

} // namespace

class TestWebSocketIntegration : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::DevServerFixture> m_fixture;
    std::unique_ptr<test::FakeClock> m_clock;
    std::unique_ptr<test::FixedRandom> m_random;

    devserver::DevServer &server() { return m_fixture->server(); }
    devserver::PushChannel &channel() { return m_fixture->server().pushChannel(); }

    std::unique_ptr<Client> signedIn(
        const test::SeedAccount &seed, const QString &installId = QStringLiteral("pc-1"))
    {
        auto client = std::make_unique<Client>(*m_clock, *m_random);
        client->signIn(seed, installId);
        return client;
    }

    // Connects and waits until the server holds the socket and the client has seen the open.
    std::unique_ptr<Client> connected(
        const test::SeedAccount &seed, const QString &installId = QStringLiteral("pc-1"))
    {
        auto client = signedIn(seed, installId);
        const int before = int(server().sockets(client->account.userId).size());
        client->connect();
        if (!test::waitUntil([&] {
                return server().sockets(client->account.userId).size() > before
                    && client->count(WsEventType::reconnected) > 0;
            }))
            throw std::runtime_error("the push channel did not open");
        return client;
    }

    // The push-channel handshakes the server saw, by the token each carried.
    QStringList handshakeTokens() const
    {
        QStringList tokens;
        for (const auto &request : m_fixture->server().requests()) {
            if (request.path.startsWith(QLatin1String("/veyra/ws/")))
                tokens << request.queryValue(QStringLiteral("token")).value_or(QString());
        }
        return tokens;
    }
    int refreshCalls() const
    {
        int calls = 0;
        for (const auto &request : m_fixture->server().requests())
            calls += request.path == QLatin1String("/veyra/api/auth/refresh");
        return calls;
    }

    // The client's unread count of the chat, from its conversation list.
    static int unreadOf(Client &client, const QString &chatId)
    {
        const ApiResponse list = test::await(client.api.getConversations());
        for (const Json &row : *list.data) {
            if (json::toQString(row.at("chat_id")) == chatId)
                return row.at("unread").get<int>();
        }
        return -1;
    }

    // Alice and Bob share a private chat, in which Alice has a message to read, and a group; Bob
    // is also in a group without Alice.
    static devserver::DevState state()
    {
        devserver::StateBuilder state;
        for (const test::SeedAccount &account : { test::kAlice, test::kBob }) {
            state.user(QString::fromLatin1(account.id), QString::fromLatin1(account.loginId),
                QString::fromLatin1(account.password));
        }
        const QString alice = QString::fromLatin1(test::kAlice.id);
        const QString bob = QString::fromLatin1(test::kBob.id);
        return state.friends(alice, bob)
            .privateChat(QStringLiteral("p1"), alice, bob)
            .message(QStringLiteral("p1"), bob, QStringLiteral("在吗？"))
            .unread(QStringLiteral("p1"), alice, 1)
            .group(QStringLiteral("g1"), QStringLiteral("产品组"), { alice, bob })
            .group(QStringLiteral("g3"), QStringLiteral("运维值班"), { bob })
            .build();
    }

    // Moves virtual time in steps, letting the network work in between.
    void advance(std::chrono::seconds by)
    {
        for (std::chrono::seconds done { 0 }; done < by; done += 1s) {
            m_clock->advance(1s);
            QCoreApplication::processEvents();
        }
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<test::DevServerFixture>(state());
        m_clock = std::make_unique<test::FakeClock>(QDateTime::currentDateTime());
        m_random = std::make_unique<test::FixedRandom>(std::vector<double> { 0.5 });
    }

    void cleanup()
    {
        m_fixture.reset();
        m_clock.reset();
        m_random.reset();
    }

    void opensWithTheAccountsTokenAndGetsPongs()
    {
        channel().setRecordClientFrames(true);
        auto alice = connected(test::kAlice);
        QCOMPARE(alice->names(), QStringList({ "connected", "reconnected" }));
        QVERIFY(alice->ws().isHealthy());

        const auto handshake = server().requests().last();
        QCOMPARE(handshake.path, QStringLiteral("/veyra/ws/u1001"));
        QCOMPARE(handshake.queryValue(QStringLiteral("token")), alice->account.accessToken);
        QCOMPARE(handshake.queryValue(QStringLiteral("device_type")), QStringLiteral("desktop"));
        QCOMPARE(handshake.queryValue(QStringLiteral("device_id")), alice->account.deviceId);

        m_clock->advance(25s);
        QVERIFY(alice->waitFor(WsEventType::pong));
        QVERIFY(alice->ws().lastHeartbeatAt());
        QCOMPARE(*alice->ws().lastHeartbeatAt(), m_clock->now());
        const QList<Json> received = channel().clientFrames(alice->account.userId);
        QCOMPARE(received.size(), 1);
        QCOMPARE(
            QString::fromUtf8(json::dump(received.first())), QStringLiteral(R"({"type":"ping"})"));
        QVERIFY(server().pushedFrames(alice->account.userId).isEmpty()); // pongs are not pushes
    }

    void pushedFramesReachOnlyTheirUser()
    {
        auto alice = connected(test::kAlice);
        auto bob = connected(test::kBob);
        // As the chat family pushes it after alice sent a message over REST.
        const Json message { { "type", "new_message" },
            { "message",
                { { "id", "m1" }, { "chat_id", "c1" }, { "sender_id", "u1001" },
                    { "content", "你好" } } } };
        server().push(bob->account.userId, message);
        server().push(bob->account.userId,
            Json { { "type", "user_status" }, { "user_id", "u1001" }, { "online", true } });

        QVERIFY(bob->waitFor(WsEventType::onlineStatus));
        QCOMPARE(bob->names(),
            QStringList({ "connected", "reconnected", "newMessage", "onlineStatus" }));
        QCOMPARE(bob->lastData(WsEventType::newMessage), QString::fromUtf8(json::dump(message)));
        QCOMPARE(alice->names(), QStringList({ "connected", "reconnected" }));
    }

    // A burst the server wrote at once reaches the client over TLS in one go, which its socket
    // tells in many signals within one turn of the event loop. Each turn still hands on a
    // bounded share of it, so the interface goes on between the shares; every push comes once,
    // in order.
    void aBurstOfPushesIsHandedOnABoundedShareATurn()
    {
        constexpr int kPushes = 1000;
        auto alice = connected(test::kAlice);
        const auto arrived = [&] { return alice->count(WsEventType::newMessage); };
        TurnSampler turns(arrived);
        QStringList sent;
        for (int i = 0; i < kPushes; ++i) {
            const Json frame { { "type", "new_message" },
                { "message",
                    { { "id", "m" + std::to_string(i) }, { "chat_id", "p1" },
                        { "sender_id", "u1002" }, { "content", "在吗" } } } };
            sent << QString::fromUtf8(json::dump(frame));
            server().push(alice->account.userId, frame);
        }
        QVERIFY(test::waitUntil([&] { return arrived() >= kPushes; }));
        QCOMPARE(alice->allData(WsEventType::newMessage), sent);
        QVERIFY2(turns.mostInATurn() <= WebSocketConnection::kMessagesPerTurn,
            qPrintable(QStringLiteral("%1 pushes in one turn").arg(turns.mostInATurn())));
    }

    void unreadableFramesAreDroppedAndTheLineStays()
    {
        auto alice = connected(test::kAlice);
        DebugLogCapture log;
        const QString userId = alice->account.userId;
        channel().sendBinary(userId, QByteArray("\x01\x02", 2));
        channel().sendText(userId, QStringLiteral("{not json"));
        channel().sendText(userId, QStringLiteral("[1,2]"));
        server().push(userId, Json { { "type", "weather_report" } });
        server().push(userId, Json { { "type", "friend_request" }, { "from_user_id", "u1002" } });

        QVERIFY(alice->waitFor(WsEventType::friendRequest));
        QCOMPARE(alice->names(), QStringList({ "connected", "reconnected", "friendRequest" }));
        QCOMPARE(log.lines().filter(QStringLiteral("WebSocket._doConnect.handleFrame")).size(), 3);
        QCOMPARE(server().sockets(userId).size(), 1);
        QVERIFY(alice->ws().isHealthy());
    }

    void readAndTypingReachTheOtherMembers()
    {
        channel().setRecordClientFrames(true);
        auto alice = connected(test::kAlice);
        auto bob = connected(test::kBob);

        // The read frame does what the read call does: alice's unread count of p1 drops to 0.
        QVERIFY(unreadOf(*alice, QStringLiteral("p1")) > 0);
        alice->ws().markRead(QStringLiteral("p1"));
        QVERIFY(bob->waitFor(WsEventType::readReceipt));
        const Json receipt = frameOf(bob->lastData(WsEventType::readReceipt));
        QCOMPARE(json::readString(receipt, "chat_id"), QStringLiteral("p1"));
        QCOMPARE(json::readString(receipt, "user_id"), QStringLiteral("u1001"));
        QVERIFY(receipt.at("read_at").is_string());
        QCOMPARE(unreadOf(*alice, QStringLiteral("p1")), 0);

        // Typing is debounced: only the last chat is told.
        alice->ws().sendTyping(QStringLiteral("g1"));
        alice->ws().sendTyping(QStringLiteral("p1"));
        m_clock->advance(2s);
        QVERIFY(bob->waitFor(WsEventType::typing));
        QCOMPARE(bob->lastData(WsEventType::typing),
            QStringLiteral(R"({"type":"typing","chat_id":"p1","user_id":"u1001"})"));

        // A chat that does not exist or that the sender is not in is refused with an error frame.
        alice->ws().markRead(QStringLiteral("gone"));
        QVERIFY(alice->waitFor(WsEventType::error));
        QCOMPARE(alice->lastData(WsEventType::error),
            QStringLiteral(R"({"type":"error","detail":"聊天不存在"})"));
        alice->ws().sendTyping(QStringLiteral("g3"));
        m_clock->advance(2s);
        QVERIFY(alice->waitFor(WsEventType::error, 2));
        QCOMPARE(alice->lastData(WsEventType::error),
            QStringLiteral(R"({"type":"error","detail":"你不是该聊天的成员"})"));

        QStringList sent;
        for (const Json &frame : channel().clientFrames(alice->account.userId))
            sent << QString::fromUtf8(json::dump(frame));
        QCOMPARE(sent,
            QStringList({ R"({"type":"read","chat_id":"p1"})",
                R"({"type":"typing","chat_id":"p1"})", R"({"type":"read","chat_id":"gone"})",
                R"({"type":"typing","chat_id":"g3"})" }));
        QCOMPARE(bob->count(WsEventType::readReceipt), 1);
        QCOMPARE(bob->count(WsEventType::typing), 1);
        QCOMPARE(bob->count(WsEventType::error), 0);
    }

    void messageOverRestAndReadOverThePushChannelReachTheOtherMember()
    {
        auto alice = connected(test::kAlice);
        auto bob = connected(test::kBob);

        const QString chatId = QStringLiteral("p1");
        const QString type = QStringLiteral("text");
        MessageSendFields fields;
        fields.content = QStringLiteral("午饭一起吗？");
        const ApiResponse sent = test::await(alice->api.sendMessage(chatId, type, fields));
        QCOMPARE(sent.statusCode, 200);
        const QString messageId = json::toQString(sent.data->at("id"));

        QVERIFY(bob->waitFor(WsEventType::newMessage));
        const Json delivered = frameOf(bob->lastData(WsEventType::newMessage));
        QCOMPARE(json::readString(delivered, "chat_id"), QStringLiteral("p1"));
        const Json &message = delivered.at("message");
        QCOMPARE(json::toQString(message.at("id")), messageId);
        QCOMPARE(json::readString(message, "sender_id"), QStringLiteral("u1001"));
        QCOMPARE(json::readString(message, "content"), QStringLiteral("午饭一起吗？"));
        QCOMPARE(json::readBool(message, "is_read", true), false);
        // The sender's own channel hears it too, for the account's other devices.
        QVERIFY(alice->waitFor(WsEventType::newMessage));

        bob->ws().markRead(chatId);
        QVERIFY(alice->waitFor(WsEventType::readReceipt));
        const Json receipt = frameOf(alice->lastData(WsEventType::readReceipt));
        QCOMPARE(json::readString(receipt, "chat_id"), QStringLiteral("p1"));
        QCOMPARE(json::readString(receipt, "user_id"), QStringLiteral("u1002"));
        QCOMPARE(bob->count(WsEventType::readReceipt), 0);

        // Alice now sees her message as read.
        const ApiResponse history = test::await(alice->api.getHistory(chatId, 1));
        QCOMPARE(json::toQString(history.data->at(0).at("id")), messageId);
        QVERIFY(json::readBool(history.data->at(0), "is_read"));
    }

    void silentServerIsDroppedByTheWatchdogAndRejoined()
    {
        channel().setRecordClientFrames(true);
        auto alice = connected(test::kAlice);
        channel().setSilent(true);
        server().push(alice->account.userId, Json { { "type", "friend_request" } });
        advance(30s);
        // The ping of 25 s goes out and stays unanswered.
        QVERIFY(test::waitUntil(
            [&] { return channel().clientFrames(alice->account.userId).size() == 1; }));
        QCOMPARE(alice->count(WsEventType::reconnecting), 0);
        advance(10s);
        QVERIFY(alice->waitFor(WsEventType::reconnecting));
        QVERIFY(!alice->ws().isConnected());
        QCOMPARE(alice->count(WsEventType::pong), 0);
        QCOMPARE(alice->count(WsEventType::friendRequest), 0);
        QCOMPARE(server().pushedFrames(alice->account.userId).size(), 1); // kept, not sent

        channel().setSilent(false);
        advance(4s); // the first reconnect delay
        QVERIFY(alice->waitFor(WsEventType::reconnected, 2));
        QCOMPARE(handshakeTokens().size(), 2);
        QVERIFY(
            test::waitUntil([&] { return server().sockets(alice->account.userId).size() == 1; }));
    }

    void closeWith4402RevokesOnlyThatDevice()
    {
        auto here = connected(test::kAlice, QStringLiteral("pc-1"));
        auto elsewhere = connected(test::kAlice, QStringLiteral("pc-2"));
        QVERIFY(here->account.deviceId != elsewhere->account.deviceId);

        channel().closeSockets(here->account.userId, 4402, here->account.deviceId);
        QVERIFY(here->waitFor(WsEventType::deviceRevoked));
        QCOMPARE(here->names(),
            QStringList({ "connected", "reconnected", "disconnected", "deviceRevoked" }));
        QCOMPARE(here->lastData(WsEventType::deviceRevoked),
            QStringLiteral(R"({"device_id":"%1","message":"你的账号在另一台设备上退出登录"})")
                .arg(here->account.deviceId));

        advance(10s); // past any reconnect delay
        QVERIFY(m_fixture->settle());
        QCOMPARE(handshakeTokens().size(), 2); // nothing reconnects
        QVERIFY(!here->ws().isConnected());
        QCOMPARE(elsewhere->names(), QStringList({ "connected", "reconnected" }));
        QVERIFY(elsewhere->ws().isConnected());
        QVERIFY(
            test::waitUntil([&] { return server().sockets(here->account.userId).size() == 1; }));
    }

    void closeWith4401RenewsTheExpiredTokenAndReopens()
    {
        auto alice = connected(test::kAlice);
        const QString expired = alice->account.accessToken;
        server().expireAccessTokens();
        channel().closeSockets(alice->account.userId, 4401);

        QVERIFY(alice->waitFor(WsEventType::reconnected, 2));
        QCOMPARE(alice->names(),
            QStringList(
                { "connected", "reconnected", "reconnecting", "connected", "reconnected" }));
        QCOMPARE(refreshCalls(), 1);
        QVERIFY(alice->account.accessToken != expired);
        QCOMPARE(handshakeTokens(), QStringList({ expired, alice->account.accessToken }));
        QCOMPARE(alice->api.accessToken(), alice->account.accessToken);
        QCOMPARE(alice->ws().accessToken(), alice->account.accessToken);
        QVERIFY(
            test::waitUntil([&] { return server().sockets(alice->account.userId).size() == 1; }));
    }

    void refusedHandshakes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<int>("handshakes");
        // Two refusals are each followed by a refresh and an immediate retry; the third stops.
        const QStringList stop { "reconnecting", "reconnecting", "disconnected", "authFailed" };
        QTest::newRow("401 three times") << 401 << 3 << stop << 2 << 3;
        QTest::newRow("403 three times") << 403 << 3 << stop << 2 << 3;
        QTest::newRow("401 twice, then open")
            << 401 << 2
            << QStringList({ "reconnecting", "reconnecting", "connected", "reconnected" }) << 2
            << 3;
        // Any other status is told, and retried as an ordinary failure: after a delay, without
        // a refresh.
        QTest::newRow("503 once") << 503 << 1
                                  << QStringList(
                                         { "refused", "reconnecting", "connected", "reconnected" })
                                  << 0 << 2;
    }
    void refusedHandshakes()
    {
        QFETCH(int, status);
        QFETCH(int, refusals);
        QFETCH(QStringList, events);
        QFETCH(int, refreshes);
        QFETCH(int, handshakes);
        auto alice = signedIn(test::kAlice);
        channel().refuseNextHandshakes(refusals, status);

        alice->connect();
        // The refusal comes over the network; only once it has been heard is there a reconnect
        // delay for virtual time to pass.
        QVERIFY(alice->waitFor(WsEventType::reconnecting));
        advance(4s); // the ordinary failure's reconnect delay
        QVERIFY2(test::waitUntil([&] { return alice->names() == events; }),
            qPrintable(alice->names().join(QLatin1Char(' '))));
        QCOMPARE(refreshCalls(), refreshes);
        QCOMPARE(handshakeTokens().size(), handshakes);

        advance(10s); // past any reconnect delay
        QVERIFY(m_fixture->settle());
        QCOMPARE(handshakeTokens().size(), handshakes);
        QCOMPARE(alice->ws().authFailedRaised(), events.contains(QLatin1String("authFailed")));
    }

    // An account with every line the server allows it open is refused another with 429: the
    // channel tells it with the status for as long as it lasts, keeps trying at its growing
    // delay, and forgets it once a line opens.
    void aLineRefusedWithTooManyRequestsIsToldAndRetried()
    {
        auto alice = signedIn(test::kAlice);
        channel().refuseNextHandshakes(2, 429);
        alice->connect();
        QVERIFY(alice->waitFor(WsEventType::reconnecting));
        QCOMPARE(alice->lastData(WsEventType::refused), QStringLiteral(R"({"status":429})"));
        QCOMPARE(alice->ws().refusedWith(), std::optional<int>(429));
        advance(4s); // the first delay: 3 s and its jitter
        QVERIFY(alice->waitFor(WsEventType::reconnecting, 2));
        QCOMPARE(alice->ws().refusedWith(), std::optional<int>(429));
        advance(7s); // the second: 6 s and its jitter
        QVERIFY(alice->waitFor(WsEventType::reconnected));
        QCOMPARE(alice->names(),
            QStringList({ "refused", "reconnecting", "refused", "reconnecting", "connected",
                "reconnected" }));
        QCOMPARE(alice->ws().refusedWith(), std::nullopt);
        QCOMPARE(handshakeTokens().size(), 3);
        QCOMPARE(refreshCalls(), 0);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestWebSocketIntegration)
#include "tst_websocket_integration.moc"
