// The push line under a flood of pings from a WebSocket server of the bench's own on loopback,
// over TLS as the program's line is, the server in a thread of its own:
// - 16 MiB of empty pings, written as fast as the client takes them;
// - 200 MiB of pings of 0 to 125 bytes, as fast as the client takes them;
// - pings of 0 to 125 bytes at 10 MB/s for 10 s, while the server reads nothing of what the client
//   sends back.
// Then a text that ends the run. A quiet line for as long as the paced flood comes first: what the
// event loop's longest stall is on this machine without a flood. For each flood: how far the
// client's resident memory rose over where it started (budget 16 MiB), the longest time its event
// loop went without turning (budget 100 ms), the pongs the server got and how long the flood took.
// A run is given at most 60 s; one that does not end in them misses its budgets.
// Last, bursts: the program signed in against an in-process local server, its main screen shown,
// then its chat with the sender open, and each time 1,000 short messages from another user posted
// at once, which the server pushes in one write. The longest time the event loop went without
// turning from the write until every push has been handed on and the program is done with them
// (budget 100 ms), the local server's share (the list the store reloads, the read marks) included.
// The store's services are the program's own but for toasts, which a recorder takes: each is a run
// of the toast program of its own, queued and bounded. Run through scripts/bench, in a Release
// build, on a display.

#include "app/screens/shell_harness.h"
#include "bench_support.h"
#include "devserver/route_support.h"
#include "devserver/state_builder.h"
#include "installed_services.h"
#include "providers/push_event_router.h"
#include "screens/chat/chat_screen.h"
#include "screens/main/main_screen.h"
#include "screens/routes.h"
#include "services/websocket_connection.h"
#include "support/dev_server_fixture.h"
#include "support/ws_server_side.h"
#include "theme/theme.h"
#include "veyra_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <utility>

using namespace veyra;
using namespace veyra::bench;
using veyra::test::serverFrame;

namespace {

constexpr double kMemoryLimitMiB = 16;
constexpr double kStallLimitMs = 100;
constexpr int kRunLimitMs = 60000;
constexpr qint64 kMiB = 1024 * 1024;
// What the server lets wait in its own buffers: the client's reading sets the pace.
constexpr qint64 kServerBacklog = kMiB;

struct Flood
{
    const char *name;
    qint64 bytes; // of pings, at most
    bool empty; // empty pings; else 0 to 125 bytes in turn
    qint64 bytesPerSecond; // 0: as fast as the client takes them
    int seconds; // of a paced flood
    bool reads; // what the client sends back
};

// About 64 KiB of pings, as the server writes them, and how many they are.
std::pair<QByteArray, qint64> pingSlice(bool empty)
{
    QByteArray slice;
    qint64 pings = 0;
    while (slice.size() < 64 * 1024) {
        slice += serverFrame(0x89, QByteArray(empty ? 0 : pings % 126, 'p'));
        ++pings;
    }
    return { slice, pings };
}

// The server's side of one flood: answers the opening handshake, then writes pings as the plan
// says and a text at the end, counting the pongs that come back when it reads them.
class FloodLine : public QObject
{
public:
    FloodLine(qintptr descriptor, const QSslConfiguration &tls, const Flood &flood,
        std::atomic<qint64> &pongs, QObject *parent)
        : QObject(parent)
        , m_socket(new QSslSocket(this))
        , m_flood(flood)
        , m_pongs(pongs)
    {
        const auto [slice, pings] = pingSlice(flood.empty);
        m_slice = slice;
        m_socket->setSocketDescriptor(descriptor);
        m_socket->setSslConfiguration(tls);
        connect(m_socket, &QIODevice::readyRead, this, &FloodLine::readArrived);
        connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &FloodLine::write);
        connect(&m_pace, &QTimer::timeout, this, &FloodLine::write);
        m_socket->startServerEncryption();
    }

private:
    void readArrived()
    {
        if (!m_flooding) {
            m_request += m_socket->readAll();
            if (!m_request.contains("\r\n\r\n"))
                return;
            m_socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                            "Connection: Upgrade\r\nSec-WebSocket-Accept: "
                + test::wsAcceptProof(m_request) + "\r\n\r\n");
            m_flooding = true;
            if (!m_flood.reads)
                m_socket->setReadBufferSize(1); // the system's buffers fill, then the client's
            m_since.start();
            m_pace.start(10);
            write();
            return;
        }
        if (m_flood.reads)
            countPongs();
    }

    // Client frames are masked: two bytes, the mask, the payload (125 bytes at most here).
    void countPongs()
    {
        m_unread += m_socket->readAll();
        qsizetype at = 0;
        while (m_unread.size() - at >= 6) {
            const qsizetype size = 6 + (m_unread[at + 1] & 0x7F);
            if (m_unread.size() - at < size)
                break;
            if ((m_unread[at] & 0x0F) == 0xA)
                ++m_pongs;
            at += size;
        }
        m_unread.remove(0, at);
    }

    void write()
    {
        if (!m_flooding || m_ended)
            return;
        qint64 allowed = m_flood.bytes;
        if (m_flood.bytesPerSecond > 0)
            allowed = std::min(allowed, m_flood.bytesPerSecond * m_since.elapsed() / 1000);
        while (m_sent < allowed && backlog() < kServerBacklog) {
            m_socket->write(m_slice);
            m_sent += m_slice.size();
        }
        const bool over = m_flood.seconds > 0 ? m_since.elapsed() >= m_flood.seconds * 1000
                                              : m_sent >= m_flood.bytes;
        if (over) {
            m_ended = true;
            m_pace.stop();
            m_socket->write(serverFrame(0x81, "done"));
        }
    }

    qint64 backlog() const { return m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite(); }

    QSslSocket *m_socket;
    Flood m_flood;
    std::atomic<qint64> &m_pongs;
    QByteArray m_slice;
    QByteArray m_request;
    QByteArray m_unread;
    QTimer m_pace;
    QElapsedTimer m_since;
    qint64 m_sent = 0;
    bool m_flooding = false;
    bool m_ended = false;
};

// Listens on loopback in the thread it lives in; each connection floods as the plan of the moment
// says.
class FloodServer : public QTcpServer
{
public:
    explicit FloodServer(QSslConfiguration tls)
        : m_tls(std::move(tls))
    { }

    Flood flood {};
    std::atomic<qint64> pongs = 0;

    // Ends every line, so that what one flood left behind does not count in the next.
    void dropLines() { qDeleteAll(std::exchange(m_lines, {})); }

private:
    void incomingConnection(qintptr descriptor) override
    {
        m_lines << new FloodLine(descriptor, m_tls, flood, pongs, this);
    }

    QSslConfiguration m_tls;
    QList<FloodLine *> m_lines;
};

struct Figures
{
    bool done = false;
    bool dropped = false;
    double seconds = 0;
    double memoryMiB = 0;
    double stallMs = 0;
    qint64 pongs = 0;
};

QCoro::Task<> openInto(QString url, std::unique_ptr<WsConnection> &connection, bool &settled)
{
    try {
        connection = co_await WebSocketConnection::open(std::move(url));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "push flood benchmark: %s\n", error.what());
    }
    settled = true;
}

Figures run(FloodServer &server, const Flood &flood)
{
    QMetaObject::invokeMethod(
        &server,
        [&server, flood] {
            server.flood = flood;
            server.pongs = 0;
        },
        Qt::BlockingQueuedConnection);
    const QString url
        = QStringLiteral("wss://127.0.0.1:%1/veyra/ws/u1?token=bench").arg(server.serverPort());
    std::unique_ptr<WsConnection> connection;
    bool settled = false;
    QCoro::Task<> opening = openInto(url, connection, settled);
    if (!spinUntil([&] { return settled; }, kRunLimitMs) || !connection)
        return {};
    Figures figures;
    QObject::connect(connection.get(), &WsConnection::textReceived, connection.get(),
        [&figures](const QString &text) { figures.done = text == QLatin1String("done"); });
    QObject::connect(connection.get(), &WsConnection::failed, connection.get(),
        [&figures] { figures.dropped = true; });
    QObject::connect(connection.get(), &WsConnection::ended, connection.get(),
        [&figures] { figures.dropped = true; });

    resetPeakResident();
    const double before = residentMiB();
    BlockWatch watch;
    QElapsedTimer elapsed;
    elapsed.start();
    watch.start();
    spinUntil([&] { return figures.done || figures.dropped; }, kRunLimitMs);
    figures.stallMs = watch.stop();
    figures.seconds = double(elapsed.elapsed()) / 1000;
    figures.memoryMiB = peakResidentMiB() - before;
    figures.pongs = server.pongs;
    QMetaObject::invokeMethod(
        &server, [&server] { server.dropLines(); }, Qt::BlockingQueuedConnection);
    connection.reset();
    return figures;
}

bool report(const Flood &flood, const Figures &figures)
{
    if (flood.bytes == 0) {
        std::printf("push flood: %s: longest stall %.1f ms\n", flood.name, figures.stallMs);
        return figures.done;
    }
    const bool ok
        = figures.done && figures.memoryMiB <= kMemoryLimitMiB && figures.stallMs <= kStallLimitMs;
    const QByteArray pongs = flood.reads ? QByteArray::number(figures.pongs) : "unread";
    std::printf("push flood: %s: %s in %.1f s, memory +%.1f MiB (budget %.0f), longest stall "
                "%.1f ms (budget %.0f), pongs %s: %s\n",
        flood.name, figures.done ? "read" : (figures.dropped ? "line lost" : "NOT READ"),
        figures.seconds, figures.memoryMiB, kMemoryLimitMiB, figures.stallMs, kStallLimitMs,
        pongs.constData(), ok ? "within limits" : "OVER LIMITS");
    std::fflush(stdout);
    return ok;
}

constexpr int kBurst = 1000;
constexpr test::SeedAccount kOwner { "u0", "owner", "owner-pass-1" };

// The owner and a friend who writes to them, with a chat of a few messages between them.
devserver::DevState burstState()
{
    devserver::StateBuilder state;
    state
        .user(QStringLiteral("u0"), QStringLiteral("owner"), QStringLiteral("owner-pass-1"),
            QStringLiteral("Owner"))
        .user(QStringLiteral("u1"), QStringLiteral("friend"), QStringLiteral("friend-pass-1"),
            QStringLiteral("朋友"))
        .friends(QStringLiteral("u0"), QStringLiteral("u1"))
        .privateChat(QStringLiteral("c1"), QStringLiteral("u0"), QStringLiteral("u1"))
        // A chat the owner is not in: what the server keeps of a message, without the program.
        .user(QStringLiteral("u2"), QStringLiteral("other"), QStringLiteral("other-pass-1"),
            QStringLiteral("别人"))
        .privateChat(QStringLiteral("c2"), QStringLiteral("u1"), QStringLiteral("u2"));
    for (int i = 0; i < 20; ++i)
        state.message(QStringLiteral("c1"), QStringLiteral("u1"), QStringLiteral("早 %1").arg(i));
    return state.build();
}

// The program signed in against an in-process local server with its main screen shown, and, when
// asked, its chat with the sender open, the reader at the newest end.
class BurstRun
{
public:
    BurstRun()
        : m_server(burstState())
        , m_run(m_install)
    {
        m_install.storeSignIn(kOwner);
    }

    bool start(bool intoOpenChat)
    {
        ShellServices services = m_run.services();
        services.storeServices = [this] {
            AppStateServices store = installedDesktopServices(m_install);
            // Each toast would be a run of the toast program of its own: the install records
            // them.
            store.showMessageNotification = m_install.services().showMessageNotification;
            return store;
        };
        m_app = std::make_unique<VeyraApp>(services);
        m_app->resize(1280, 720);
        m_app->show();
        const bool shown = spinUntil([&] {
            return qobject_cast<MainScreen *>(m_app->navigator()->currentPage()) != nullptr
                && m_app->stores().appState().ws().isConnected();
        });
        if (!shown || !m_server.settle()) {
            std::fprintf(stderr, "push flood benchmark: the main screen did not come\n");
            return false;
        }
        if (intoOpenChat) {
            pushPage(m_app->screenContext(), Route::Chat,
                { { QStringLiteral("chatId"), QStringLiteral("c1") },
                    { QStringLiteral("title"), QStringLiteral("朋友") } });
            m_chat = qobject_cast<ChatScreen *>(m_app->navigator()->currentPage());
            if (!m_chat || !spinUntil([this] { return !m_chat->chat().isLoading(); })
                || !m_server.settle()) {
                std::fprintf(stderr, "push flood benchmark: the chat did not open\n");
                return false;
            }
        }
        // What follows the first frame (the contacts' first load among it) is not the burst's.
        spinFor(2000);
        if (!m_server.settle()) {
            std::fprintf(stderr, "push flood benchmark: the program did not settle\n");
            return false;
        }
        QObject::connect(&m_app->stores().appState().events(), &PushEventRouter::pushed, &m_counter,
            [this](const PushEvent &event) {
                m_handedOn += std::holds_alternative<push::NewMessage>(event);
            });
        return true;
    }

    // Short messages from the friend, posted at once: the frames wait in the server's socket
    // until the loop turns, one write.
    void post(int count)
    {
        postInto(QStringLiteral("c1"), count);
        m_posted += count;
    }

    // The heap the in-process server takes for that many messages, posted where the program
    // hears nothing of them: the share of the figures that is not the program's.
    double serverShareMiB(int count)
    {
        const double before = heapFigures().inUseMiB;
        postInto(QStringLiteral("c2"), count);
        m_server.settle();
        return heapFigures().inUseMiB - before;
    }

    // Every message posted has been handed on and the program is done with them.
    bool handled(int limitMs = kRunLimitMs)
    {
        return spinUntil([this] { return m_handedOn >= m_posted; }, limitMs) && m_server.settle();
    }

    int handedOn() const { return m_handedOn; }
    ChatScreen *chat() const { return m_chat; }

private:
    void postInto(const QString &chatId, int count)
    {
        devserver::DevServer &local = m_server.server();
        devserver::DevChat *chat = local.state().chats().chatById(chatId);
        for (int i = 0; i < count; ++i) {
            devserver::DevMessage message;
            message.senderId = QStringLiteral("u1");
            message.content = QStringLiteral("在吗 %1").arg(m_numbered++);
            devserver::postMessage(local, *chat, std::move(message));
        }
    }

    test::DevServerFixture m_server;
    test::Install m_install;
    test::ShellRun m_run;
    std::unique_ptr<VeyraApp> m_app;
    QPointer<ChatScreen> m_chat;
    QObject m_counter;
    int m_handedOn = 0;
    int m_posted = 0;
    int m_numbered = 0;
};

struct BurstFigures
{
    bool done = false;
    int handedOn = 0;
    double stallMs = 0;
    double seconds = 0;
};

BurstFigures burst(bool intoOpenChat)
{
    BurstRun run;
    BurstFigures figures;
    if (!run.start(intoOpenChat))
        return figures;
    run.post(kBurst);
    BlockWatch watch;
    QElapsedTimer elapsed;
    elapsed.start();
    watch.start();
    figures.done = run.handled();
    figures.stallMs = watch.stop();
    figures.seconds = double(elapsed.elapsed()) / 1000;
    figures.handedOn = run.handedOn();
    return figures;
}

bool reportBurst(const char *where, const BurstFigures &figures)
{
    const bool ok = figures.done && figures.handedOn == kBurst && figures.stallMs <= kStallLimitMs;
    std::printf("push flood: a burst of %d short messages in one write %s: %d handed on in %.1f s, "
                "longest stall %.1f ms (budget %.0f): %s\n",
        kBurst, where, figures.handedOn, figures.seconds, figures.stallMs, kStallLimitMs,
        ok ? "within limits" : "OVER LIMITS");
    std::fflush(stdout);
    return ok;
}

// What the program holds as messages keep coming, one at a time, to the main screen or into the
// open chat with the reader at the newest end: the heap in use after the 300th and after the
// 5,000th. The in-process local server keeps every message either way; what the open chat adds
// over the main screen is its own.
constexpr int kTrickleWarm = 300;
constexpr int kTrickle = 5000;

struct TrickleFigures
{
    bool done = false;
    double warmMiB = 0;
    double endMiB = 0;
    qsizetype warmRows = 0;
    qsizetype endRows = 0;
    // What the in-process server took for as many messages.
    double serverMiB = 0;
};

TrickleFigures trickle(bool intoOpenChat)
{
    BurstRun run;
    TrickleFigures figures;
    if (!run.start(intoOpenChat))
        return figures;
    const auto rows = [&run] { return run.chat() ? run.chat()->chat().messages().size() : 0; };
    for (int i = 1; i <= kTrickle; ++i) {
        run.post(1);
        if (!run.handled())
            return figures;
        if (i == kTrickleWarm) {
            spinFor(3000);
            figures.warmMiB = heapFigures().inUseMiB;
            figures.warmRows = rows();
        }
    }
    spinFor(3000);
    figures.endMiB = heapFigures().inUseMiB;
    figures.endRows = rows();
    figures.serverMiB = run.serverShareMiB(kTrickle - kTrickleWarm);
    figures.done = true;
    return figures;
}

// The resident memory and the heap before a burst of 3,000 messages in one write, and 30 s after
// the program handled it.
constexpr int kBigBurst = 3000;
constexpr int kAfterBurstSeconds = 30;

struct BurstMemory
{
    bool done = false;
    double beforeMiB = 0;
    double afterMiB = 0;
    HeapFigures beforeHeap;
    HeapFigures afterHeap;
    // What the in-process server took for as many messages.
    double serverMiB = 0;
};

BurstMemory burstMemory(bool intoOpenChat)
{
    BurstRun run;
    BurstMemory figures;
    if (!run.start(intoOpenChat))
        return figures;
    figures.beforeMiB = residentMiB();
    figures.beforeHeap = heapFigures();
    run.post(kBigBurst);
    if (!run.handled())
        return figures;
    spinFor(kAfterBurstSeconds * 1000);
    figures.afterMiB = residentMiB();
    figures.afterHeap = heapFigures();
    figures.serverMiB = run.serverShareMiB(kBigBurst);
    figures.done = true;
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    VeyTheme::prepareApplication();
    test::trustTestAuthority();
    QThread thread;
    FloodServer server(
        devserver::DevServer::tlsFromFiles(test::fixturePath(QStringLiteral("tls/server.crt")),
            test::fixturePath(QStringLiteral("tls/server.key"))));
    server.moveToThread(&thread);
    thread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        &server, [&] { listening = server.listen(QHostAddress::LocalHost); },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        std::fprintf(stderr, "push flood benchmark: the server could not listen\n");
        return 1;
    }

    const Flood floods[] = {
        { "a quiet line for 10 s, the yardstick of the machine's own stalls", 0, false, 0, 10,
            true },
        { "16 MiB of empty pings", 16 * kMiB, true, 0, 0, true },
        { "200 MiB of pings of 0-125 bytes", 200 * kMiB, false, 0, 0, true },
        { "pings of 0-125 bytes at 10 MB/s for 10 s, the server reading nothing", 200 * kMiB, false,
            10 * 1000 * 1000, 10, false },
    };
    bool ok = true;
    for (const Flood &flood : floods)
        ok = report(flood, run(server, flood)) && ok;

    QMetaObject::invokeMethod(
        &server, [&server] { server.close(); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    ok = reportBurst("to the main screen", burst(false)) && ok;
    ok = reportBurst("into the open chat", burst(true)) && ok;
    for (const bool intoOpenChat : { false, true }) {
        const char *where = intoOpenChat ? "into the open chat" : "to the main screen";
        const BurstMemory memory = burstMemory(intoOpenChat);
        ok = memory.done && ok;
        std::printf("push flood: a burst of %d messages in one write %s: RSS %.1f MiB before, "
                    "%.1f MiB %d s after; heap in use %.1f -> %.1f MiB (the server's part %.1f: "
                    "the program's +%.1f), held free %.1f -> %.1f MiB%s\n",
            kBigBurst, where, memory.beforeMiB, memory.afterMiB, kAfterBurstSeconds,
            memory.beforeHeap.inUseMiB, memory.afterHeap.inUseMiB, memory.serverMiB,
            memory.afterHeap.inUseMiB - memory.beforeHeap.inUseMiB - memory.serverMiB,
            memory.beforeHeap.heldFreeMiB, memory.afterHeap.heldFreeMiB,
            memory.done ? "" : ": NOT HANDLED");
        std::fflush(stdout);
    }
    for (const bool intoOpenChat : { false, true }) {
        const char *where = intoOpenChat ? "into the open chat" : "to the main screen";
        const TrickleFigures figures = trickle(intoOpenChat);
        ok = figures.done && ok;
        const int counted = kTrickle - kTrickleWarm;
        std::printf("push flood: %d messages one at a time %s: heap in use %.2f MiB after the "
                    "%dth, %.2f after the %dth, the server's part %.2f: the program's %.2f KiB a "
                    "message; rows %lld and %lld%s\n",
            kTrickle, where, figures.warmMiB, kTrickleWarm, figures.endMiB, kTrickle,
            figures.serverMiB,
            (figures.endMiB - figures.warmMiB - figures.serverMiB) * 1024 / counted,
            qlonglong(figures.warmRows), qlonglong(figures.endRows),
            figures.done ? "" : ": NOT HANDLED");
        std::fflush(stdout);
    }
    std::printf("push flood benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
