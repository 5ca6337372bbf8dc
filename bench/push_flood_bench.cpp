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
// A run is given at most 60 s; one that does not end in them misses its budgets. Run through
// scripts/bench, in a Release build; it needs no display.

#include "bench_support.h"
#include "services/websocket_connection.h"
#include "support/dev_server_fixture.h"
#include "support/ws_server_side.h"

#include <QCoreApplication>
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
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
    std::printf("push flood benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
