#include "config.h"
#include "raw_ws_endpoint.h"
#include "services/websocket_connection.h"
#include "services/websocket_service.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "utils/debug_log.h"
#include "utils/preference_store.h"
#include "ws_event_text.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <deque>
#include <numeric>
#include <stdexcept>

using namespace veyra;
using test::dataOf;
using test::nameOf;
using namespace std::chrono_literals;

namespace {

// The exact data an authFailed event carries; two tests compare it byte for byte.
const QString kAuthFailedJson = QStringLiteral(R"({"message":"登录已失效，请重新登录"})");
// How an opening fails: with the HTTP status of a refused handshake, or with none.
struct Refusal
{
    // With no status the failure is not a refused handshake: FakeServer then throws a plain
    // runtime_error carrying the description, not WsHandshakeRefused.
    Refusal(QString description, std::optional<int> status = std::nullopt)
        : description(std::move(description))
        , status(status)
    { }

    QString description;
    std::optional<int> status;
};

// The description follows the same wording the `refused` helper builds in
// refusalsAreClassified_data; only the 401 status, not this text, marks it as a refused sign-in.
const Refusal kRefused401 { QStringLiteral(
                                "the push server refused the opening handshake with HTTP status "
                                "401 (Unauthorized)"),
    401 };

// Something a test opens by hand to let a waiting step go on.
class Gate : public QObject
{
    Q_OBJECT

public:
    // A one-shot flag: whoever starts waiting clears it with std::exchange, so only the next
    // opening or refresh waits, and later ones run straight through.
    bool closedForNext = false;
    // Resumes a coroutine suspended on opened(); if nothing is waiting yet, the signal is simply
    // lost.
    void open() { Q_EMIT opened(); }

Q_SIGNALS:
    void opened();
};

// Stands in for a live line. Tests drive it with receive, receiveBinary, end and fail; it records
// what the service sends and counts the closes the service asks for.
class FakeConnection final : public WsConnection
{
public:
    // Every text the service sent on this line, in order; a send after the end throws and is not
    // recorded.
    QStringList sent;
    int closeCalls = 0;
    // Stamped at the first close() only.
    QDateTime closedAt;

    // `closes` is FakeServer::closes, shared by every connection, so closes on connections already
    // deleted are still counted.
    FakeConnection(QString url, const Clock &clock, int &closes)
        : url(std::move(url))
        , m_clock(clock)
        , m_closes(closes)
    { }

    const QString url;

    void send(const QString &text) override
    {
        // Once end() or fail() has run, a send throws. healthyMeansHeldWithARecentFrame relies on
        // this: the ping that falls due on an ended line is reported under WebSocket._sendJson.
        if (m_ended)
            throw std::runtime_error("connection has ended");
        sent << text;
    }
    void close() override
    {
        ++m_closes;
        // The post-increment counts every call, but only the first (closeCalls still 0) stamps
        // closedAt.
        if (closeCalls++ == 0)
            closedAt = m_clock.now();
    }
    // Stays empty until end() supplies a code; fail() never sets one.
    std::optional<int> closeCode() const override { return m_code; }

    void receive(const QString &text) { Q_EMIT textReceived(text); }
    void receiveBinary() { Q_EMIT binaryReceived(QByteArray("\x01\x02", 2)); }
    // Marks the line ended before emitting, so a handler that sends in reaction meets the throw.
    // With no code the line ended without a close frame, which the service treats as an ordinary
    // end.
    void end(std::optional<int> code = std::nullopt)
    {
        m_ended = true;
        m_code = code;
        Q_EMIT ended();
    }
    // Ends the line with a failure description and no close code.
    void fail(const QString &description)
    {
        m_ended = true;
        Q_EMIT failed(description);
    }

private:
    const Clock &m_clock;
    int &m_closes;
    bool m_ended = false;
    std::optional<int> m_code;
};

// The server side of the connector: opens, refuses or holds each opening as the test plans it.
class FakeServer
{
public:
    explicit FakeServer(const Clock &clock)
        : m_clock(clock)
    { }

    // The outcome of the next openings in turn (none: opens); then `refuseAlways`, if set.
    std::deque<std::optional<Refusal>> plan;
    // Used only once the plan is empty.
    std::optional<Refusal> refuseAlways;
    Gate hold; // closedForNext: the next opening waits for hold.open()

    // One entry per attempt, recorded before any hold or refusal, so failed attempts count as
    // well.
    QStringList urls;
    // The clock time at which each attempt started; tests subtract neighbouring entries to measure
    // back-off delays.
    QList<QDateTime> attemptTimes;
    int closes = 0; // close() calls on every connection, also ones already gone
    // QPointer, so an entry becomes null once the service deletes that connection;
    // secondConnectWinsOverAnOpeningInFlight checks for exactly that.
    QList<QPointer<FakeConnection>> opened;
    QList<std::shared_ptr<WsOpenAbort>> aborts; // one per opening

    // Null when nothing has opened yet or when the newest connection has already been deleted.
    FakeConnection *last() const { return opened.isEmpty() ? nullptr : opened.last().data(); }

    // Keeps each abort handle, so a test can check whether the service gave up on that opening.
    WebSocketService::Connector connector()
    {
        return [this](QString url, std::shared_ptr<WsOpenAbort> abort) {
            aborts << abort;
            return open(std::move(url));
        };
    }

private:
    // The order matters. The attempt is recorded, its outcome is chosen (taking the plan's front
    // entry), it may wait at the hold, and only then does it throw or open. Because the outcome is
    // fixed before the wait, a held opening keeps its planned result.
    QCoro::Task<std::unique_ptr<WsConnection>> open(QString url)
    {
        urls << url;
        attemptTimes << m_clock.now();
        // A plan entry overrides refuseAlways, and that includes an empty entry, which means the
        // attempt opens.
        std::optional<Refusal> refusal = refuseAlways;
        if (!plan.empty()) {
            refusal = plan.front();
            plan.pop_front();
        }
        // Clearing the flag here means only this opening waits; later ones are not held.
        if (std::exchange(hold.closedForNext, false))
            co_await qCoro(&hold, &Gate::opened);
        // A status turns the failure into WsHandshakeRefused, the exception the service sorts by
        // its status number.
        if (refusal && refusal->status)
            throw WsHandshakeRefused(*refusal->status, refusal->description);
        if (refusal)
            throw std::runtime_error(refusal->description.toStdString());
        auto connection = std::make_unique<FakeConnection>(url, m_clock, closes);
        // Only successful openings are recorded, so opened.size() counts the lines that actually
        // opened.
        opened << connection.get();
        co_return connection;
    }

    const Clock &m_clock;
};

// The stored token and the shared refresh, as the store wires them: a refresh that answers a
// token stores it, one that answers none clears the account.
class Tokens
{
public:
    // Starts as T1, the same token Fixture::open passes to connect. The URL, however, carries
    // whatever is stored, as opensWithTheStoredTokenAndTheDevice shows with T9.
    std::optional<QString> stored = QStringLiteral("T1");
    // One answer is consumed per refresh; once the queue is empty a refresh answers none.
    std::deque<std::optional<QString>> refreshAnswers;
    bool providerThrows = false;
    bool refresherThrows = false;
    Gate refreshHold;
    // Counts every refresh call, including ones that wait at the hold or throw.
    int refreshCalls = 0;

    WebSocketService::TokenSource provider()
    {
        return [this] { return provide(); };
    }
    WebSocketService::TokenSource refresher()
    {
        return [this] { return refresh(); };
    }

private:
    // When it throws, the service falls back to the token handed to connect (see
    // noStoredTokenStopsWithoutTrying).
    QCoro::Task<std::optional<QString>> provide()
    {
        if (providerThrows)
            throw std::runtime_error("keyring locked");
        // A copy: QCoro moves from an lvalue given to co_return.
        co_return std::optional<QString>(stored);
    }

    QCoro::Task<std::optional<QString>> refresh()
    {
        // Counted before the hold and before the throw, so a failing refresh still counts as a
        // call.
        ++refreshCalls;
        if (std::exchange(refreshHold.closedForNext, false))
            co_await qCoro(&refreshHold, &Gate::opened);
        if (refresherThrows)
            throw std::runtime_error("refresh failed");
        std::optional<QString> answer;
        if (!refreshAnswers.empty()) {
            answer = refreshAnswers.front();
            refreshAnswers.pop_front();
        }
        // An empty answer clears the stored token, just as the store clears the account. A later
        // provide() then finds none, which is why closeCode4401RefreshesAndReconnectsAtOnce ends
        // in authFailed. A refresh that throws returns before this line, so the stored token
        // survives.
        stored = answer;
        co_return answer;
    }
};

// Collects every event the service raises, through a connection that lives only as long as the
// recorder.
class Recorder
{
public:
    explicit Recorder(WebSocketService &service)
    {
        QObject::connect(&service, &WebSocketService::eventRaised, &m_context,
            [this](const WsEvent &event) { m_events << event; });
    }

    // The events delivered so far (delivery is queued), then forgets them.
    QList<WsEvent> take()
    {
        // The service delivers its events queued. Flushing posted events makes take() see
        // everything raised so far; without this, events from the current turn would be missing.
        QCoreApplication::sendPostedEvents();
        return std::exchange(m_events, {});
    }
    QStringList takeNames()
    {
        QStringList names;
        for (const WsEvent &event : take())
            names << nameOf(event.type());
        return names;
    }

private:
    // The receiver context of the connection: when it is destroyed, the lambda is disconnected, so
    // it cannot run on a destroyed recorder.
    QObject m_context;
    QList<WsEvent> m_events;
};

struct Fixture
{
    // `randoms` are the values FixedRandom hands out for jitter. 0.0 gives bare delays, such as
    // 3000 ms; the default 0.5 adds 250 ms. A given connector replaces the FakeServer's own.
    explicit Fixture(std::vector<double> randoms = { 0.5 },
        std::optional<WebSocketService::Connector> connector = std::nullopt)
        : random(std::move(randoms))
        , connector(connector ? std::move(*connector) : server.connector())
    { }
    // Disposes first, so no timer or opening runs during teardown. Then it flushes deferred
    // deletions, so connections waiting to be deleted go while the server and its closes counter
    // still exist.
    ~Fixture()
    {
        ws.dispose();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Member order matters. The clock comes before the server that reads it, the server before the
    // connector taken from it, the tokens before the service, and the service before the Recorder
    // that connects to it. `start` is last and reads the finished clock.
    test::FakeClock clock;
    test::FixedRandom random;
    FakeServer server { clock };
    WebSocketService::Connector connector;
    Tokens tokens;
    DebugLogCapture log;
    // Counts runs of the onConnected hook that some tests install.
    int hookRuns = 0;
    WebSocketService ws { tokens.provider(), tokens.refresher(), clock, random, connector };
    Recorder events { ws };

    // Connects as u1 with T1 and waits for the attempt to settle; device d1 unless a test passes
    // another.
    void open(std::optional<QString> deviceId = QStringLiteral("d1"))
    {
        test::await(ws.connect(QStringLiteral("u1"), QStringLiteral("T1"), std::move(deviceId)));
    }
    // Milliseconds from the fixture's creation to `time`, on the virtual clock.
    qint64 sinceStart(const QDateTime &time) const { return start.msecsTo(time); }
    int reports(const QString &where) const
    {
        // Counts log lines tagged with the given place, in the form "] <where>: ".
        return int(log.lines().filter(QStringLiteral("] ") + where + QStringLiteral(": ")).size());
    }
    // Counts every line logged at error level.
    int allReports() const { return int(log.lines().filter(QStringLiteral("[ERROR]")).size()); }

    // Because FakeClock never moves by itself, this also equals the time of the first open unless
    // a test advances the clock first.
    const QDateTime start = clock.now();
};

// The real connection, to the endpoint in place of the push server; counts the openings.
WebSocketService::Connector overTheLine(test::RawWsEndpoint &endpoint, int &opens)
{
    // Keeps the path and query of the service's URL, so the handshake still carries the token and
    // device. It swaps the scheme to plain ws and the host and port to the local endpoint, and
    // counts each opening before starting it.
    return [&endpoint, &opens](QString url, std::shared_ptr<WsOpenAbort> abort) {
        ++opens;
        QUrl local(url);
        local.setScheme(QStringLiteral("ws"));
        local.setHost(QStringLiteral("127.0.0.1"));
        local.setPort(endpoint.server.serverPort());
        return WebSocketConnection::open(local.toString(), std::move(abort));
    };
}

} // namespace

// m_dir holds the preferences file that the configuration is read from for the whole run.
class TestWebSocketService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // Every expected wss URL contains the host chat.test:8443 configured here; cleanupTestCase
    // resets the configuration afterwards.
    void initTestCase()
    {
        PreferenceStore prefs(m_dir.filePath(QStringLiteral("prefs.json")));
        QVERIFY(prefs.setString(QStringLiteral("server_host"), QStringLiteral("chat.test:8443")));
        AppConfig::initFrom(prefs);
    }
    void cleanupTestCase() { AppConfig::reset(); }

    // An empty device id is left out of the URL, exactly like a missing one.
    void opensWithTheStoredTokenAndTheDevice_data()
    {
        QTest::addColumn<std::optional<QString>>("deviceId");
        QTest::addColumn<QString>("url");
        const QString base
            = QStringLiteral("wss://chat.test:8443/veyra/ws/u1?token=T9&device_type=desktop");
        QTest::newRow("device id") << std::optional<QString>(QStringLiteral("d1"))
                                   << base + QStringLiteral("&device_id=d1");
        QTest::newRow("no device id") << std::optional<QString>() << base;
        QTest::newRow("empty device id") << std::optional<QString>(QString()) << base;
    }
    // connect is given T1, but the URL must carry the stored T9: the token is read from the
    // provider at open time.
    void opensWithTheStoredTokenAndTheDevice()
    {
        QFETCH(std::optional<QString>, deviceId);
        QFETCH(QString, url);
        Fixture f;
        f.tokens.stored = QStringLiteral("T9");
        f.ws.setOnConnected([&f]() -> QCoro::Task<> {
            ++f.hookRuns;
            co_return;
        });
        f.open(deviceId);
        QCOMPARE(f.server.urls, QStringList { url });
        QCOMPARE(f.ws.accessToken(), QStringLiteral("T9"));
        QCOMPARE(f.events.takeNames(), QStringList({ "connected", "reconnected" }));
        QCOMPARE(f.hookRuns, 1);
        QVERIFY(f.ws.isConnected() && f.ws.isHealthy());
        // The open itself counts as a heartbeat; the clock has not moved since the fixture
        // started.
        QCOMPARE(f.ws.lastHeartbeatAt(), f.start);
        QCOMPARE(f.allReports(), 0);
    }

    void framesArePublishedByType_data()
    {
        QTest::addColumn<QString>("frameType");
        QTest::addColumn<WsEventType>("event");
        // Frame types in the wire's snake_case, each mapped to its event; the names differ, as
        // user_status becomes onlineStatus.
        const std::pair<const char *, WsEventType> rows[] = {
            { "new_message", WsEventType::newMessage },
            { "recalled", WsEventType::recalled },
            { "typing", WsEventType::typing },
            { "user_status", WsEventType::onlineStatus },
            { "read_receipt", WsEventType::readReceipt },
            { "error", WsEventType::error },
            { "paired_device_online", WsEventType::pairedDeviceOnline },
            { "paired_device_offline", WsEventType::pairedDeviceOffline },
            { "device_locked", WsEventType::deviceLocked },
            { "device_unlocked", WsEventType::deviceUnlocked },
            { "device_unlock_rejected", WsEventType::deviceUnlockRejected },
            { "device_revoked", WsEventType::deviceRevoked },
            { "unlock_request", WsEventType::unlockRequest },
            { "device_muted", WsEventType::deviceMuted },
            { "devices_changed", WsEventType::devicesChanged },
            { "friend_request", WsEventType::friendRequest },
            { "friend_accepted", WsEventType::friendAccepted },
            { "friend_deleted", WsEventType::friendDeleted },
            { "chat_removed", WsEventType::chatRemoved },
            { "group_info_updated", WsEventType::groupInfoUpdated },
        };
        for (const auto &[frameType, event] : rows)
            QTest::newRow(frameType) << QString::fromLatin1(frameType) << event;
    }
    // The extra fields and the float in the frame show that the event's data is the received text
    // unchanged, not re-encoded.
    void framesArePublishedByType()
    {
        QFETCH(QString, frameType);
        QFETCH(WsEventType, event);
        Fixture f;
        f.open();
        // Drops the connected and reconnected events of the open, so only the frame's event
        // remains.
        f.events.take();
        const QString frame
            = QStringLiteral(R"({"type":"%1","chat_id":"c1","n":[1,2.5]})").arg(frameType);
        f.server.last()->receive(frame);
        const QList<WsEvent> events = f.events.take();
        QCOMPARE(events.size(), 1);
        QCOMPARE(nameOf(events[0].type()), nameOf(event));
        QCOMPARE(dataOf(events[0]), frame);
    }

    // Advancing 7 s first proves that the pong, not the open, set the heartbeat.
    void pongCarriesNoDataAndRenewsTheHeartbeat()
    {
        Fixture f;
        f.open();
        f.events.take();
        f.clock.advance(7s);
        f.server.last()->receive(QStringLiteral(R"({"type":"pong","t":1})"));
        const QList<WsEvent> events = f.events.take();
        QCOMPARE(events.size(), 1);
        QCOMPARE(nameOf(events[0].type()), QStringLiteral("pong"));
        QCOMPARE(dataOf(events[0]), QStringLiteral("none"));
        QCOMPARE(f.ws.lastHeartbeatAt(), f.clock.now());
        // Also pins the text form of event names: "WsEventType." followed by the enum name.
        QCOMPARE(
            wsEventTypeName(WsEventType::onlineStatus), QStringLiteral("WsEventType.onlineStatus"));
    }

    // The rows draw the line between what is reported and what is ignored. Binary data, invalid
    // JSON, a non-object value and a non-text type are reported. A missing, null or unknown type
    // is ignored quietly, and that includes the service's own event names.
    void unreadableFramesAreReportedUnknownOnesIgnored_data()
    {
        QTest::addColumn<QString>("frame"); // empty: a binary frame
        QTest::addColumn<bool>("reported");
        QTest::newRow("binary") << QString() << true;
        QTest::newRow("not JSON") << QStringLiteral(R"({"type":)") << true;
        QTest::newRow("JSON list") << QStringLiteral(R"([{"type":"pong"}])") << true;
        QTest::newRow("type not a text") << QStringLiteral(R"({"type":5})") << true;
        QTest::newRow("no type") << QStringLiteral(R"({"chat_id":"c1"})") << false;
        QTest::newRow("null type") << QStringLiteral(R"({"type":null})") << false;
        QTest::newRow("unknown type") << QStringLiteral(R"({"type":"mystery"})") << false;
        QTest::newRow("channel's own event name")
            << QStringLiteral(R"({"type":"connected"})") << false;
        QTest::newRow("event name, not frame type")
            << QStringLiteral(R"({"type":"newMessage"})") << false;
    }
    void unreadableFramesAreReportedUnknownOnesIgnored()
    {
        QFETCH(QString, frame);
        QFETCH(bool, reported);
        Fixture f;
        f.open();
        f.events.take();
        // The 12 s advance lets the heartbeat check tell a frame's update apart from the open
        // time.
        f.clock.advance(12s);
        if (frame.isEmpty())
            f.server.last()->receiveBinary();
        else
            f.server.last()->receive(frame);
        // No row raises an event, whether or not it is reported.
        QCOMPARE(f.events.takeNames(), QStringList());
        QCOMPARE(f.reports(QStringLiteral("WebSocket._doConnect.handleFrame")), reported ? 1 : 0);
        QCOMPARE(f.allReports(), reported ? 1 : 0);
        // Still a sign of life, and the connection stays.
        QCOMPARE(f.ws.lastHeartbeatAt(), f.clock.now());
        QVERIFY(f.ws.isConnected());
        QCOMPARE(f.server.last()->closeCalls, 0);
        // A readable frame afterwards still arrives.
        f.server.last()->receive(QStringLiteral(R"({"type":"typing"})"));
        QCOMPARE(f.events.takeNames(), QStringList { "typing" });
    }

    // Each delay doubles from 3000 ms and is capped at 30000 ms, plus a jitter of the random value
    // times 500 ms. For example, 0.5 gives 3000 + 250 = 3250, and the sixth delay stays at 30000 +
    // 250.
    void reconnectDelaysGrowWithJitter_data()
    {
        QTest::addColumn<double>("random");
        QTest::addColumn<QList<qint64>>("delays");
        QTest::newRow("no jitter")
            << 0.0 << QList<qint64> { 3000, 6000, 12000, 24000, 30000, 30000 };
        QTest::newRow("half") << 0.5 << QList<qint64> { 3250, 6250, 12250, 24250, 30250, 30250 };
        QTest::newRow("largest") << 0.999999
                                 << QList<qint64> { 3500, 6500, 12500, 24500, 30500, 30500 };
    }
    void reconnectDelaysGrowWithJitter()
    {
        QFETCH(double, random);
        QFETCH(QList<qint64>, delays);
        // Every attempt fails without a status, so each is an ordinary failure with back-off.
        Fixture f({ random });
        f.server.refuseAlways = QStringLiteral("Connection refused");
        f.open();
        // Advancing by exactly the sum of the delays fires each of the six retries. That makes
        // seven attempts and seven reconnecting events, with the last retry landing at the very
        // end.
        f.clock.advance(
            std::chrono::milliseconds(std::accumulate(delays.begin(), delays.end(), qint64(0))));
        QList<qint64> measured;
        for (qsizetype i = 1; i < f.server.attemptTimes.size(); ++i)
            measured << f.server.attemptTimes[i - 1].msecsTo(f.server.attemptTimes[i]);
        QCOMPARE(measured, delays);
        QCOMPARE(
            f.events.takeNames(), QStringList(delays.size() + 1, QStringLiteral("reconnecting")));
        // A failure without a status never triggers a refresh.
        QCOMPARE(f.tokens.refreshCalls, 0);
        // A failed opening is never reported.
        QCOMPARE(f.allReports(), 0);
    }

    // Three failed attempts at 0, 3, 9 and 21 s, with the fourth opening. After the line opens,
    // the next drop waits the first step again, 3000 ms rather than 24000 ms.
    void anOpenStartsTheDelaysOver()
    {
        Fixture f({ 0.0 });
        f.server.plan = { QStringLiteral("Host not found"), QStringLiteral("Host not found"),
            QStringLiteral("Host not found") };
        f.open();
        f.clock.advance(3s + 6s + 12s);
        QCOMPARE(f.server.attemptTimes.size(), 4);
        QVERIFY(f.ws.isConnected());
        const QDateTime closedAt = f.clock.now();
        f.server.last()->end(1001);
        f.clock.advance(10s);
        QCOMPARE(f.server.attemptTimes.size(), 5);
        QCOMPARE(closedAt.msecsTo(f.server.attemptTimes.last()), 3000);
    }

    // The rows place the watchdog's looks at multiples of 10 s after the open, dropping a line
    // silent for more than 35 s. A frame at 5 s is exactly 35 s old at the 40 s look, so the line
    // survives until 50 s (45 s silent). A frame at 15 s is dropped at 60 s.
    void watchdogDropsASilentConnection_data()
    {
        QTest::addColumn<int>("lastFrameAt"); // seconds after the open; -1: no frame
        QTest::addColumn<int>("droppedAt");
        QTest::newRow("no frame") << -1 << 40;
        QTest::newRow("36 s silent at a look") << 4 << 40;
        QTest::newRow("exactly 35 s is still alive") << 5 << 50;
        QTest::newRow("34 s, then 44 s") << 6 << 50;
        QTest::newRow("late frame") << 15 << 60;
    }
    void watchdogDropsASilentConnection()
    {
        QFETCH(int, lastFrameAt);
        QFETCH(int, droppedAt);
        Fixture f({ 0.0 });
        f.open();
        f.events.take();
        QPointer<FakeConnection> first = f.server.last();
        if (lastFrameAt >= 0) {
            f.clock.advance(std::chrono::seconds(lastFrameAt));
            first->receive(QStringLiteral(R"({"type":"mystery"})"));
        }
        // Advances from the frame's time (or the open) to the expected drop.
        f.clock.advance(std::chrono::seconds(droppedAt - std::max(lastFrameAt, 0)));
        QVERIFY(first);
        QCOMPARE(first->closeCalls, 1);
        const qint64 silence = (lastFrameAt < 0 ? 0 : lastFrameAt * 1000);
        QCOMPARE(f.sinceStart(first->closedAt), droppedAt * 1000);
        // Whatever the row, the drop comes after more than 35 s of silence and at most 45 s, one
        // look interval later.
        QVERIFY(droppedAt * 1000 - silence > 35000 && droppedAt * 1000 - silence <= 45000);
        // Dropping the line also forgets the heartbeat.
        QVERIFY(!f.ws.isConnected() && !f.ws.lastHeartbeatAt());
        QCOMPARE(f.events.takeNames(), QStringList { "reconnecting" });
        // Meanwhile the pings went out every 25 s.
        QCOMPARE(first->sent.count(QStringLiteral(R"({"type":"ping"})")), droppedAt / 25);

        // With random 0.0 the first reconnect follows exactly 3 s after the drop.
        f.clock.advance(3s);
        QCOMPARE(f.server.opened.size(), 2);
        QCOMPARE(f.events.takeNames(), QStringList({ "connected", "reconnected" }));
    }

    // Healthy means a held line whose last frame is at most 35 s old: true at exactly 35 s, false
    // 1 ms later. A frame restores it even though the watchdog has not looked.
    void healthyMeansHeldWithARecentFrame()
    {
        Fixture f;
        QVERIFY(!f.ws.isHealthy() && !f.ws.isConnected() && !f.ws.lastHeartbeatAt());
        f.open();
        FakeConnection *connection = f.server.last();
        f.clock.advance(35s);
        QVERIFY(f.ws.isHealthy());
        f.clock.advance(1ms);
        QVERIFY(!f.ws.isHealthy());
        QVERIFY(f.ws.isConnected()); // until the watchdog looks again
        connection->receive(QStringLiteral(R"({"type":"pong"})"));
        QVERIFY(f.ws.isHealthy());

        // An ordinary end keeps the ended connection until the next attempt: still "healthy" for
        // a while, and a ping falling due meanwhile is lost with a report.
        f.clock.advance(14s); // 49 s: one ping went out at 25 s
        f.events.take();
        // An ordinary close code: the ended line is kept until the next attempt replaces it.
        connection->end(1006);
        QVERIFY(f.ws.isConnected() && f.ws.isHealthy());
        QCOMPARE(f.events.takeNames(), QStringList { "reconnecting" });
        f.server.hold.closedForNext = true; // the reconnect at 52 s waits
        f.clock.advance(2s); // 51 s: the ping at 50 s finds the ended connection
        QCOMPARE(f.reports(QStringLiteral("WebSocket._sendJson")), 1);
        // Only the 25 s ping was recorded; the 50 s one threw on the ended line.
        QCOMPARE(connection->sent, QStringList { R"({"type":"ping"})" });
        f.clock.advance(2s);
        QVERIFY(!f.ws.isConnected() && !f.ws.isHealthy()); // the attempt dropped it
        f.server.hold.open();
        QVERIFY(test::waitUntil([&] { return f.ws.isConnected(); }));
        QVERIFY(f.ws.isHealthy());

        // Disconnecting stops every timer, so activeTimers drops to 0.
        f.ws.disconnect();
        QVERIFY(!f.ws.isHealthy() && !f.ws.isConnected() && !f.ws.lastHeartbeatAt());
        QCOMPARE(f.clock.activeTimers(), 0);
    }

    // Before any connect, markRead and sendTyping are dropped silently; the 3 s advance shows that
    // no typing timer fires later. Then ten changes come 1 s apart, each restarting the 2 s wait.
    // The last, c10, is sent 9 s + 2 s after the loop starts, not 1 ms earlier. markRead is sent
    // at once, without debounce.
    void typingIsSentOnce2sAfterTheLastChange()
    {
        Fixture f;
        f.ws.markRead(QStringLiteral("c0")); // nothing held: dropped without a word
        f.ws.sendTyping(QStringLiteral("c0"));
        f.clock.advance(3s);
        f.open();
        FakeConnection *connection = f.server.last();
        for (int i = 1; i <= 10; ++i) {
            f.ws.sendTyping(QStringLiteral("c%1").arg(i));
            f.clock.advance(1s);
        }
        QCOMPARE(connection->sent, QStringList());
        f.clock.advance(999ms);
        QCOMPARE(connection->sent, QStringList());
        f.clock.advance(1ms);
        QCOMPARE(connection->sent, QStringList { R"({"type":"typing","chat_id":"c10"})" });
        f.ws.markRead(QStringLiteral("c7"));
        QCOMPARE(connection->sent.last(), QStringLiteral(R"({"type":"read","chat_id":"c7"})"));
        QCOMPARE(f.allReports(), 0);
    }

    void eventsOfAStaleConnectionAreIgnored()
    {
        Fixture f({ 0.0 });
        f.open();
        QPointer<FakeConnection> first = f.server.last();
        // With random 0.0 the reconnect comes 3 s later and replaces this line.
        first->end(); // no close frame: an ordinary end
        f.clock.advance(3s);
        QCOMPARE(f.server.opened.size(), 2);
        QVERIFY(first); // still around: it goes only when the event loop runs
        // The service closed the replaced line once when it moved on.
        QCOMPARE(first->closeCalls, 1);
        f.events.take();

        // Nothing from the replaced line counts: a frame, a failure worded as a 401 refusal, or a
        // 4402 close. So no event, no refresh and no revocation follow.
        first->receive(QStringLiteral(R"({"type":"new_message","id":"m1"})"));
        first->fail(kRefused401.description);
        first->end(4402);
        QCOMPARE(f.events.takeNames(), QStringList());
        QVERIFY(f.ws.isConnected());
        QCOMPARE(f.tokens.refreshCalls, 0);
        f.server.last()->receive(QStringLiteral(R"({"type":"new_message","id":"m2"})"));
        QCOMPARE(f.events.takeNames(), QStringList { "newMessage" });
    }

    // The query of the URL in the failure text, and with it the token, is cut before logging, as
    // the expected first line shows. The retry after the open is logged as attempt 1 again,
    // because the open reset the count.
    void stateChangesAreLoggedUnderThePushChannelsArea()
    {
        Fixture f({ 0.0 });
        f.server.plan
            = { QStringLiteral("Error for wss://chat.test:8443/veyra/ws/u1?token=T1 - refused") };
        f.open();
        f.clock.advance(3s);
        f.server.last()->end(1001);
        const QStringList lines = f.log.lines().filter(QStringLiteral("[WebSocket] "));
        QCOMPARE(lines,
            QStringList({ "[WebSocket] connection failed: Error for "
                          "wss://chat.test:8443/veyra/ws/u1 - refused",
                "[WebSocket] reconnecting in 3000 ms (attempt 1)", "[WebSocket] connected",
                "[WebSocket] closed by the server with code 1001",
                "[WebSocket] reconnecting in 3000 ms (attempt 1)" }));

        f.log.clear();
        // Silences the info level of veyra.ws; the check that follows shows a disconnect logs
        // nothing else. The rule is restored right after.
        QLoggingCategory::setFilterRules(QStringLiteral("veyra.ws.info=false"));
        f.ws.disconnect();
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(f.log.lines().isEmpty());
    }

    // A silent server or a dead network path: the opening never completes by itself.
    void anOpeningThatHangsIsGivenUpAfter35s()
    {
        // The first opening is held at the gate and never completes by itself.
        Fixture f({ 0.0 });
        f.server.hold.closedForNext = true;
        auto connecting = f.ws.connect(QStringLiteral("u1"), QStringLiteral("T1"), std::nullopt);
        // At 34.999 s the opening is still pending and not yet aborted.
        f.clock.advance(34999ms);
        QVERIFY(!connecting.isReady());
        QVERIFY(!f.server.aborts.at(0)->isAborted());
        f.clock.advance(1ms);
        // At 35 s the service gives up on it, and the connect finishes as a failed attempt.
        test::await(std::move(connecting));
        QCOMPARE(f.events.takeNames(), QStringList { "reconnecting" });
        // The attempt given up on is told to close its socket.
        QVERIFY(f.server.aborts.at(0)->isAborted());
        QCOMPARE(f.tokens.refreshCalls, 0);

        // It counts as a failed attempt: the next one follows after the first back-off step.
        f.clock.advance(2999ms);
        QCOMPARE(f.server.urls.size(), 1);
        f.clock.advance(1ms);
        QCOMPARE(f.server.urls.size(), 2);
        QVERIFY(f.ws.isConnected());
        QCOMPARE(f.events.takeNames(), QStringList({ "connected", "reconnected" }));

        // The abandoned opening completes late: its connection is closed and changes nothing.
        f.server.hold.open();
        // opened[0] is the second attempt's live line. The released first attempt records its
        // connection only now, and the service closes it at once.
        QVERIFY(test::waitUntil([&] { return f.server.closes == 1; }));
        QCOMPARE(f.server.opened.size(), 2);
        QCOMPARE(f.server.opened[0]->closeCalls, 0);
        QVERIFY(f.ws.isConnected());
        QCOMPARE(f.events.takeNames(), QStringList());
    }

    void secondConnectWinsOverAnOpeningInFlight()
    {
        Fixture f;
        f.server.hold.closedForNext = true;
        // The first connect waits at the hold; the second connect, for another user, supersedes
        // it.
        auto first = f.ws.connect(QStringLiteral("u1"), QStringLiteral("T1"), std::nullopt);
        auto second = f.ws.connect(QStringLiteral("u2"), QStringLiteral("T1"), std::nullopt);
        f.server.hold.open();
        test::await(std::move(first));
        test::await(std::move(second));
        QCOMPARE(f.server.urls.size(), 2);
        QVERIFY(f.server.urls[1].contains(QStringLiteral("/ws/u2?")));
        // The first opened too late: closed at once.
        QVERIFY(!f.server.opened[0]);
        QCOMPARE(f.server.closes, 1);
        QCOMPARE(f.server.opened[1]->closeCalls, 0);
        QCOMPARE(f.events.takeNames(), QStringList({ "connected", "reconnected" }));
    }

    void closeCode4401RefreshesAndReconnectsAtOnce()
    {
        Fixture f;
        f.ws.setOnConnected([&f]() -> QCoro::Task<> {
            ++f.hookRuns;
            co_return;
        });
        // Four answers: one for each 4401 close in the loop.
        f.tokens.refreshAnswers = { "T2", "T3", "T4", "T5" };
        f.open();
        f.events.take();
        // Every open resets the count, so the limit of three is never reached this way.
        for (const char *token : { "T2", "T3", "T4", "T5" }) {
            // Each 4401 close refreshes and reconnects with the new token at the same virtual
            // instant. The clock never advances in the loop, so every attempt time equals the
            // start.
            f.server.last()->end(4401);
            QCOMPARE(
                f.events.takeNames(), QStringList({ "reconnecting", "connected", "reconnected" }));
            QVERIFY(f.server.urls.last().contains(QStringLiteral("token=%1&").arg(token)));
            QCOMPARE(f.server.attemptTimes.last(), f.start); // no waiting
        }
        QCOMPARE(f.tokens.refreshCalls, 4);
        // Five hook runs: the first open plus the four reconnections.
        QCOMPARE(f.hookRuns, 5);

        // A refresh without a token: an unannounced reconnect, which then finds no stored token.
        f.server.last()->end(4401);
        QCOMPARE(f.events.takeNames(), QStringList { "reconnecting" });
        QVERIFY(!f.tokens.stored);
        // The reconnect follows the ordinary delay, 3000 + 250 ms with the default random 0.5, so
        // 3500 ms passes it. It finds no token and stops without trying, leaving the URL count at
        // five.
        f.clock.advance(3500ms);
        const QList<WsEvent> events = f.events.take();
        QCOMPARE(events.size(), 2);
        QCOMPARE(nameOf(events[0].type()), QStringLiteral("disconnected"));
        QCOMPARE(nameOf(events[1].type()), QStringLiteral("authFailed"));
        QCOMPARE(dataOf(events[1]), kAuthFailedJson);
        QVERIFY(f.ws.authFailedRaised());
        QCOMPARE(f.server.urls.size(), 5);
    }

    void closeCode4402RevokesAndStops_data()
    {
        QTest::addColumn<std::optional<QString>>("deviceId");
        QTest::addColumn<QString>("data");
        QTest::newRow("device id")
            << std::optional<QString>(QStringLiteral("d1"))
            << QStringLiteral(R"({"device_id":"d1","message":"你的账号在另一台设备上退出登录"})");
        // Without a device id the data carries a JSON null for it.
        QTest::newRow("no device id")
            << std::optional<QString>()
            << QStringLiteral(R"({"device_id":null,"message":"你的账号在另一台设备上退出登录"})");
    }
    void closeCode4402RevokesAndStops()
    {
        QFETCH(std::optional<QString>, deviceId);
        QFETCH(QString, data);
        Fixture f;
        f.open(deviceId);
        // An ordinary end leaves a reconnect timer pending; a new connect does not cancel it.
        f.server.last()->end();
        f.open(deviceId);
        f.events.take();
        QPointer<FakeConnection> connection = f.server.last();
        // The revocation stops the service for good: it also cancels the reconnect timer left by
        // the earlier ordinary end, so no timer stays and no URL follows in 5 minutes.
        connection->end(4402);
        const QList<WsEvent> events = f.events.take();
        QCOMPARE(events.size(), 2);
        QCOMPARE(nameOf(events[0].type()), QStringLiteral("disconnected"));
        QCOMPARE(nameOf(events[1].type()), QStringLiteral("deviceRevoked"));
        QCOMPARE(dataOf(events[1]), data);
        QVERIFY(!f.ws.isConnected() && !f.ws.lastHeartbeatAt());
        QVERIFY(connection && connection->closeCalls == 1);
        QCOMPARE(f.clock.activeTimers(), 0);
        f.clock.advance(5min);
        QCOMPARE(f.server.urls.size(), 2);
        QCOMPARE(f.events.takeNames(), QStringList());
        QCOMPARE(f.allReports(), 0);
    }

    // Only the status of a refused handshake tells a refused sign-in: not its reason phrase, not
    // a number in the text of another failure.
    void refusalsAreClassified_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("status"); // 0: no refused handshake
        QTest::addColumn<bool>("auth");
        // Builds the handshake refusal text with a chosen status and reason phrase.
        const auto refused = [](int status, const char *reason) {
            return QStringLiteral(
                "the push server refused the opening handshake with HTTP status %1 (%2)")
                .arg(status)
                .arg(QLatin1String(reason));
        };
        QTest::newRow("401") << kRefused401.description << 401 << true;
        QTest::newRow("403") << refused(403, "Forbidden") << 403 << true;
        QTest::newRow("503 whose reason holds 401")
            << refused(503, "401 upstream refused") << 503 << false;
        QTest::newRow("500 whose reason is Forbidden") << refused(500, "Forbidden") << 500 << false;
        QTest::newRow("404") << refused(404, "Not Found") << 404 << false;
        QTest::newRow("401 in a failure without a status")
            << QStringLiteral("proxy said 401") << 0 << false;
        QTest::newRow("unauthorized in a failure without a status")
            << QStringLiteral("UNAUTHORIZED request") << 0 << false;
        QTest::newRow("refused") << QStringLiteral("Connection refused") << 0 << false;
        QTest::newRow("timed out") << QStringLiteral("Socket operation timed out") << 0 << false;
    }
    void refusalsAreClassified()
    {
        QFETCH(QString, description);
        QFETCH(int, status);
        QFETCH(bool, auth);
        Fixture f({ 0.0 });
        f.tokens.refreshAnswers = { "T2" };
        // A status of 0 becomes a failure with no status at all.
        f.server.plan
            = { Refusal(description, status ? std::optional<int>(status) : std::nullopt) };
        f.open();
        // A status that is no refused sign-in is told, until a line opens.
        const bool told = status != 0 && !auth;
        // A refused sign-in, 401 or 403, refreshes and reconnects at once. Any other status raises
        // refused first and waits out the delay.
        QCOMPARE(f.events.takeNames(),
            (told ? QStringList { "refused" } : QStringList {}) + QStringList { "reconnecting" }
                + (auth ? QStringList { "connected", "reconnected" } : QStringList {}));
        QCOMPARE(f.ws.refusedWith(), told ? std::optional<int>(status) : std::nullopt);
        QCOMPARE(f.tokens.refreshCalls, auth ? 1 : 0);
        f.clock.advance(3s);
        QCOMPARE(f.server.urls.size(), 2);
        // Random 0.0: the retry of a refused sign-in comes at the same instant, any other after
        // exactly 3000 ms.
        QCOMPARE(f.server.attemptTimes[0].msecsTo(f.server.attemptTimes[1]), auth ? 0 : 3000);
        // Only the refreshed retry carries T2; the others reuse the stored T1.
        QVERIFY(f.server.urls[1].contains(auth ? "token=T2&" : "token=T1&"));
    }

    // The real connection against an endpoint that refuses the first handshake with the status
    // line given: the status reaches the channel as a number, and a server's refusal for its own
    // reasons is waited out rather than taken for a refused sign-in.
    void aRefusalIsToldByItsStatusOverTheLine_data()
    {
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<bool>("auth");
        QTest::newRow("401") << QByteArray("HTTP/1.1 401 Unauthorized") << true;
        QTest::newRow("503 whose reason holds 401")
            << QByteArray("HTTP/1.1 503 401 upstream refused") << false;
    }
    void aRefusalIsToldByItsStatusOverTheLine()
    {
        QFETCH(QByteArray, statusLine);
        QFETCH(bool, auth);
        test::RawWsEndpoint endpoint;
        // The endpoint answers the first handshake with this raw status line and an empty body;
        // later handshakes proceed.
        endpoint.firstAnswers = { statusLine + "\r\nContent-Length: 0\r\n\r\n" };
        int opens = 0;
        Fixture f({ 0.0 }, overTheLine(endpoint, opens));
        f.tokens.refreshAnswers = { "T2" };
        f.open();
        QCOMPARE(f.tokens.refreshCalls, auth ? 1 : 0);
        QCOMPARE(opens, auth ? 2 : 1); // a refused sign-in is tried again at once
        // The 503 case retries after the ordinary 3 s delay, so by now both cases have opened
        // twice.
        f.clock.advance(3s);
        QCOMPARE(opens, 2);
        QVERIFY(test::waitUntil([&] { return f.ws.isConnected(); }));
        QCOMPARE(f.events.takeNames(),
            (auth ? QStringList {} : QStringList { "refused" })
                + QStringList({ "reconnecting", "connected", "reconnected" }));
        QCOMPARE(f.ws.refusedWith(), std::nullopt);
        // The endpoint records each handshake's request, so the token of the last one can be
        // checked.
        QVERIFY(endpoint.handshakes.last().contains(auth ? "token=T2&" : "token=T1&"));
        QVERIFY(!f.ws.authFailedRaised());
    }

    // A line the client closes because the server broke the protocol is logged as the client's
    // close, with its code.
    void aLineTheClientClosesIsLoggedAsItsOwn_data()
    {
        QTest::addColumn<QByteArray>("frames");
        QTest::addColumn<QString>("line");
        QTest::newRow("1002") << QByteArray("\x81\x82\x01\x02\x03\x04hi",
            8) << "closed by the client with code 1002: a masked frame from the server";
        QTest::newRow("1007") << test::serverFrame(0x81, "\xC0\xAF")
                              << "closed by the client with code 1007: a text message that is not "
                                 "UTF-8";
        QTest::newRow("1009") << QByteArray("\x82\x7F\0\0\0\0\x01\0\0\0", 10) // 16 MiB
                              << "closed by the client with code 1009: a message over the limit";
    }
    void aLineTheClientClosesIsLoggedAsItsOwn()
    {
        QFETCH(QByteArray, frames);
        QFETCH(QString, line);
        test::RawWsEndpoint endpoint;
        // Bytes the endpoint writes after the handshake, each breaking the protocol in the way the
        // row's expected line names.
        endpoint.toSend = frames;
        int opens = 0;
        Fixture f({ 0.0 }, overTheLine(endpoint, opens));
        f.open();
        // The real line works asynchronously, so the test waits for the reconnect log line before
        // reading the log.
        QVERIFY(test::waitUntil(
            [&] { return !f.log.lines().filter(QStringLiteral("reconnecting in")).isEmpty(); }));
        QCOMPARE(f.log.lines().filter(QStringLiteral("[WebSocket] ")),
            QStringList({ "[WebSocket] connected", "[WebSocket] connection failed: " + line,
                "[WebSocket] reconnecting in 3000 ms (attempt 1)" }));
    }

    void thirdRefusedHandshakeRaisesAuthFailedOnce()
    {
        Fixture f;
        // Every attempt is refused with 401.
        f.server.refuseAlways = kRefused401;
        f.tokens.refreshAnswers = { "T2", "T3" };
        f.open();
        QStringList tokens;
        for (const QString &url : std::as_const(f.server.urls))
            tokens << url.section(QLatin1Char('='), 1, 1).section(QLatin1Char('&'), 0, 0);
        // The first attempt uses the stored token; each of the two refusals after it is followed
        // by a refresh and an immediate retry.
        QCOMPARE(tokens, QStringList({ "T1", "T2", "T3" }));
        QCOMPARE(f.tokens.refreshCalls, 2);
        const QList<WsEvent> events = f.events.take();
        QStringList names;
        for (const WsEvent &event : events)
            names << nameOf(event.type());
        QCOMPARE(
            names, QStringList({ "reconnecting", "reconnecting", "disconnected", "authFailed" }));
        QCOMPARE(dataOf(events.last()), kAuthFailedJson);
        QVERIFY(f.ws.authFailedRaised());
        // The third refusal stops everything: no timer remains, and 10 minutes bring no attempt.
        QCOMPARE(f.clock.activeTimers(), 0);
        f.clock.advance(10min);
        QCOMPARE(f.server.urls.size(), 3);
        QCOMPARE(f.events.takeNames(), QStringList());

        // A revival starts the count over: two more refreshes, then one more authFailed.
        f.tokens.refreshAnswers = { "T4", "T5" };
        // A revival resets the count: three more refused attempts, two more refreshes and one more
        // authFailed.
        test::await(f.ws.ensureAlive());
        QCOMPARE(f.server.urls.size(), 6);
        QCOMPARE(f.events.takeNames(),
            QStringList({ "reconnecting", "reconnecting", "disconnected", "authFailed" }));
    }

    void noStoredTokenStopsWithoutTrying()
    {
        Fixture f;
        // With the stored token set empty, the service stops before any opening.
        f.tokens.stored = QString();
        f.open();
        QCOMPARE(f.server.urls, QStringList());
        QCOMPARE(f.events.takeNames(), QStringList({ "disconnected", "authFailed" }));
        f.clock.advance(10min);
        QCOMPARE(f.events.takeNames(), QStringList());
        // A failing provider falls back to the token of the latest attempt.
        f.tokens.providerThrows = true;
        test::await(f.ws.connect(QStringLiteral("u1"), QStringLiteral("T7"), QStringLiteral("d1")));
        // The provider's throw is reported under WebSocket._resolveToken, and the opening goes
        // ahead with T7 from the connect call.
        QCOMPARE(f.reports(QStringLiteral("WebSocket._resolveToken")), 1);
        QCOMPARE(f.server.urls.size(), 1);
        QVERIFY(f.server.urls[0].contains(QStringLiteral("token=T7&")));
        QVERIFY(f.ws.isConnected());
    }

    void ensureAliveLeavesAHealthyChannelAlone()
    {
        Fixture f;
        // No account has been given yet, so there is nothing to revive.
        test::await(f.ws.ensureAlive()); // no account given yet
        QCOMPARE(f.server.urls.size(), 0);
        f.open();
        f.events.take();
        // 30 s of silence is still under the 35 s limit, so the channel is healthy and left alone.
        f.clock.advance(30s);
        test::await(f.ws.ensureAlive());
        QCOMPARE(f.server.urls.size(), 1);
        QCOMPARE(f.events.takeNames(), QStringList());
        QVERIFY(f.ws.isHealthy());
    }

    void ensureAliveRevivesAnUnhealthyChannel()
    {
        Fixture f({ 0.0 });
        f.server.plan
            = { QStringLiteral("Connection refused"), QStringLiteral("Connection refused") };
        f.open(); // fails; the reconnect waits 3 s
        f.clock.advance(1s);
        // Calling ensureAlive at 1 s drops the pending 3 s timer and tries at once. That attempt
        // fails too, and the count goes on, so the next delay is 6 s.
        test::await(f.ws.ensureAlive()); // fails at once; the attempt count goes on: 6 s
        QCOMPARE(f.server.urls.size(), 2);
        f.clock.advance(6s - 1ms);
        QCOMPARE(f.server.urls.size(), 2); // the 3-s timer was cancelled
        f.clock.advance(1ms);
        QCOMPARE(f.server.urls.size(), 3);
        QVERIFY(f.ws.isConnected());

        // After sign-out the account is still known: a revival runs and, with no token, stops.
        f.ws.disconnect();
        f.tokens.stored.reset();
        f.events.take();
        // Disconnecting keeps the account. The revival asks for a token, finds none and stops with
        // authFailed without opening.
        test::await(f.ws.ensureAlive());
        QCOMPARE(f.events.takeNames(), QStringList({ "disconnected", "authFailed" }));
        QCOMPARE(f.server.urls.size(), 3);
    }

    void oneRefreshServesOverlappingFailures()
    {
        Fixture f;
        f.tokens.refreshAnswers = { "T2" };
        f.open();
        f.tokens.refreshHold.closedForNext = true;
        // The 4401 close starts a refresh that waits at the hold.
        f.server.last()->end(4401); // waits for the refresh
        f.server.plan = { kRefused401 };
        // This connect tries at once with the stored T1, is refused with 401, and joins the
        // refresh already running instead of starting another.
        auto connecting = f.ws.connect(QStringLiteral("u1"), QStringLiteral("T1"), std::nullopt);
        QCOMPARE(f.server.urls.size(), 2);
        f.tokens.refreshHold.open();
        test::await(std::move(connecting));
        QCOMPARE(f.tokens.refreshCalls, 1);
        QCOMPARE(f.server.urls.size(), 3);
        // Once the single refresh answers, the retry carries T2.
        QVERIFY(f.server.urls.last().contains(QStringLiteral("token=T2&")));
        QVERIFY(f.ws.isConnected());
    }

    void failingRefreshCountsAsNoToken()
    {
        Fixture f({ 0.0 });
        f.tokens.refresherThrows = true;
        f.open();
        f.events.take();
        // The refresh throws, which is reported under WebSocket._runRefresh and handled as no
        // token.
        f.server.last()->end(4401);
        QCOMPARE(f.reports(QStringLiteral("WebSocket._runRefresh")), 1);
        QCOMPARE(f.events.takeNames(), QStringList { "reconnecting" });
        // The reconnect after the ordinary 3 s delay still finds T1 stored, because the throwing
        // refresh never replaced it, so the line opens.
        f.clock.advance(3s);
        QCOMPARE(f.server.urls.size(), 2);
        QCOMPARE(f.events.takeNames(), QStringList({ "connected", "reconnected" }));
    }

    void disconnectAndDispose()
    {
        Fixture f;
        // Even before any connect, a disconnect raises the disconnected event.
        f.ws.disconnect(); // before any connect
        QCOMPARE(f.events.takeNames(), QStringList { "disconnected" });

        f.open();
        f.ws.sendTyping(QStringLiteral("c1"));
        QPointer<FakeConnection> connection = f.server.last();
        // Disconnecting closes the line once and also drops the pending typing send and any
        // reconnect.
        f.ws.disconnect();
        QCOMPARE(connection->closeCalls, 1);
        f.clock.advance(5min);
        QCOMPARE(connection->sent, QStringList()); // the typing timer went too
        QCOMPARE(f.server.urls.size(), 1);
        QCOMPARE(f.events.takeNames(), QStringList({ "connected", "reconnected", "disconnected" }));

        // Disposed while an opening is in flight: the late connection is closed, nothing follows.
        f.server.hold.closedForNext = true;
        auto connecting = f.ws.connect(QStringLiteral("u1"), QStringLiteral("T1"), std::nullopt);
        // Disposing while the opening waits at the hold: the late connection is closed when
        // released, making two closes in all. After that, ensureAlive and 5 minutes of time start
        // nothing, and only the disconnected event follows.
        f.ws.dispose();
        f.server.hold.open();
        test::await(std::move(connecting));
        QCOMPARE(f.server.closes, 2);
        QVERIFY(!f.ws.isConnected());
        test::await(f.ws.ensureAlive());
        f.clock.advance(5min);
        QCOMPARE(f.server.urls.size(), 2);
        QCOMPARE(f.events.takeNames(), QStringList { "disconnected" });
    }
};

// The moc include after this line is needed because Gate and the test class declare Q_OBJECT
// inside this source file.
VEYRA_TEST_GUILESS_MAIN(TestWebSocketService)
#include "tst_websocket_service.moc"
