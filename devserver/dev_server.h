#pragma once

#include "devserver/connection_watch.h"
#include "devserver/exchange.h"
#include "devserver/media_store.h"
#include "devserver/push_channel.h"
#include "devserver/state.h"
#include "devserver/tls_listener.h"
#include "utils/clock.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>

#include <chrono>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QSslSocket;
class QWebSocket;

namespace veyra::devserver {

// The local stand-in for the server: one loopback port serving HTTPS and WSS under "/veyra",
// answering from an in-memory DevState. Tests start it in-process; veyra-devserver runs it alone.
//
// Endpoint families live in routes_<family>.cpp and register themselves through route() and
// authedRoute() (see routes.h). Tests can record the requests (recordRequests) and make the next
// requests fail, wait or trickle (answerNext, holdNext, dripNext), and record the push channel's
// frames (pushChannel()). A request larger than the body limit of its path is answered 413, from
// its head when that announces the length, and its connection closed once the client had the
// answer; a push frame larger than the frame limit closes its socket with 1009. A connection that
// keeps the server waiting, quiet or slow over a request's head, is closed (ConnectionWatch).
class DevServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    using Handler = std::function<DevResponse(const DevRequest &request)>;
    using AuthedHandler = std::function<DevResponse(const DevRequest &request, DevUser &user)>;

    DevServer(DevState state, const QSslConfiguration &tls, QObject *parent = nullptr);
    ~DevServer() override;

    // The server's certificate and key from PEM files. Throws std::runtime_error when either
    // cannot be read.
    static QSslConfiguration tlsFromFiles(const QString &certificatePath, const QString &keyPath);

    // Listens on the address and port (0: a free one). Answers the port, or 0 on failure.
    quint16 start(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const { return m_port; }

    DevState &state() { return m_state; }
    // The server's time and timers come from this clock, the system's unless a test sets another.
    void setClock(Clock &clock);
    QDateTime now() const { return m_clock->now().toUTC(); }

    // A pattern is a path such as "/veyra/api/friends/<arg>/note": each "<arg>" matches one path
    // segment, handed to the handler percent-decoded in request.args. Where several patterns of
    // the method match, a literal segment wins over "<arg>", leftmost first, whatever the order
    // of registration. A final "<path>" matches the rest of the path, none or more segments,
    // handed over as sent, as the last of request.args.
    void route(const QByteArray &method, const QString &pattern, Handler handler);
    // As route(), for calls that need a valid bearer token; others are answered 401 (403 for a
    // disabled account, and for a locked device outside the few calls it may make) before the
    // handler runs.
    void authedRoute(const QByteArray &method, const QString &pattern, AuthedHandler handler);
    // The account of the request's "Authorization: Bearer" token, or the answer that refuses it.
    std::variant<DevUser *, DevResponse> authenticate(const DevRequest &request);

    // Push channel. A frame for a user is sent to each of the user's open sockets (with a device
    // id, only to the sockets that device opened), and kept in that user's list while pushed
    // frames are recorded (PushChannel::setRecordPushed).
    void push(const QString &userId, const Json &frame, const QString &deviceId = {})
    {
        m_push.push(userId, frame, deviceId);
    }
    QList<Json> pushedFrames(const QString &userId) const { return m_push.pushedFrames(userId); }
    QList<QWebSocket *> sockets(const QString &userId) const { return m_push.sockets(userId); }
    // Families register what a client's "read", "typing", ... frame does.
    void setClientFrameHandler(const QString &type, PushChannel::ClientFrameHandler handler)
    {
        m_push.setClientFrameHandler(type, std::move(handler));
    }
    // Device sockets, the received client frames and the push channel's test switches.
    PushChannel &pushChannel() { return m_push; }

    // Media files, chunked uploads and their test switches.
    DevMediaStore &media() { return m_media; }

    // An upload (a path under kUploadPath) goes up to a file of 100 MiB in one request.
    static constexpr qint64 kUploadBodyLimit = 100 * 1024 * 1024;
    static constexpr const char *kUploadPath = "/veyra/api/upload/";
    // Every other request is JSON, and is taken whole before it is answered: its bound keeps what
    // one request holds the server for short. A merged forward of 100,000 items in the client's
    // form takes 14 MB (a card keeps its first items and only counts the rest).
    static constexpr qint64 kJsonBodyLimit = 16 * 1024 * 1024;
    // A request's head, its final blank line included, goes up to this many bytes; a longer one
    // is refused with 431.
    static constexpr qsizetype kHeadLimit = 64 * 1024;
    // After a 413 or 431 has gone out, how long the client has to read it and hang up before the
    // connection closes.
    static constexpr std::chrono::milliseconds kLingerAfterRefusal { 2000 };

    // Test switches.
    // Off by default: requests carry passwords and bearer tokens. While on, the latest
    // kRecordedRequests requests are kept.
    static constexpr qsizetype kRecordedRequests = 1000;
    void recordRequests(bool on);
    const QList<DevRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Bytes of one request, head and body, beyond which it is refused, whatever its path.
    void setBodyLimit(qint64 bytes) { m_bodyLimit = bytes; }
    // The next `count` requests whose path starts with `pathPrefix` get this answer instead of
    // their route's. Without a prefix it applies to every request but push-channel handshakes.
    // Without `announceLength` the body ends where the connection does.
    void answerNext(int count, int status, const QByteArray &body,
        const QByteArray &contentType = "application/json", const QString &pathPrefix = {},
        bool announceLength = true);
    // The next `count` answers to paths starting with `pathPrefix` say they are `statedLength`
    // bytes long and send only their short body: an answer larger than a client takes, without
    // the bytes.
    void overstateNext(int count, qint64 statedLength, const QString &pathPrefix);
    // The next `count` requests whose path starts with `pathPrefix` are redirected (302) there.
    void redirectNext(int count, const QString &pathPrefix, const QByteArray &location);
    // Paths starting with `pathPrefix` get their route's answers again: what answerNext,
    // overstateNext and redirectNext set for them and has not been given yet is dropped.
    void answerNormally(const QString &pathPrefix);
    // The next `count` answers to paths starting with `pathPrefix` (all, when empty) are held back
    // until releaseHeld() sends them: a test decides when a late answer arrives, not the speed of
    // the machine. A connection is not closed for being quiet while its answer is held back, nor
    // ever once it had an answer that stalls, overstates its length or drips.
    void holdNext(int count, const QString &pathPrefix = {});
    // Sends the `count` earliest held answers, in the order they were held. Without a count it
    // sends them all, and no later answer is held back.
    void releaseHeld(int count = -1);
    qsizetype heldAnswers() const { return m_held.size(); }
    // The next `count` answers to paths starting with `pathPrefix` send their body one byte per
    // interval.
    void dripNext(int count, std::chrono::milliseconds every, const QString &pathPrefix = {});
    void setAccessTokenLifetime(std::chrono::seconds lifetime);
    void expireAccessTokens();
    // No answer is held back by holdNext and no request has arrived only in part.
    bool idle() const;

Q_SIGNALS:
    // After a push-channel handshake was accepted and the socket is open.
    void socketOpened(const QString &userId);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route
    {
        QByteArray method;
        QStringList segments; // "<arg>" marks a parameter
        Handler handler;
    };
    struct Override
    {
        int remaining;
        QString pathPrefix;
        DevResponse response;
    };
    struct Hold
    {
        int remaining;
        QString pathPrefix;
    };
    struct HeldAnswer
    {
        QPointer<QTcpSocket> socket;
        DevResponse response;
    };
    struct Drip
    {
        int remaining;
        QString pathPrefix;
        std::chrono::milliseconds every;
    };

    DevResponse dispatch(DevRequest &request);
    std::optional<DevResponse> acceptHandshake(const DevRequest &request, QTcpSocket *connection);
    void adoptWebSockets();
    // The connection a push line runs over, which the listening server keeps among those it took:
    // only it tells how much of what was sent waits for the client.
    QSslSocket *connectionOf(const QWebSocket &socket) const;
    // `lastOnConnection` asks the client to close the connection after this answer.
    void send(QTcpSocket *socket, const DevResponse &response, bool lastOnConnection = false);
    // Sends the answer and times the connection again from now, but after an answer that a test
    // switch leaves unfinished (stalled, overstated, dripping): its client decides when it ends.
    void answer(QTcpSocket *socket, const DevResponse &response);
    void watchSize(QSslSocket *socket);
    // Answers and then closes the connection, reading none of the rest of it.
    void refuse(QSslSocket *socket, const DevResponse &answer);

    DevState m_state;
    QSslConfiguration m_tls;
    Clock *m_clock = &Clock::system();
    ConnectionWatch m_connections { *m_clock };
    TlsListener *m_listener = nullptr; // a child once listening
    quint16 m_port = 0;
    std::vector<Route> m_routes;
    bool m_recording = false;
    QList<DevRequest> m_requests;
    qint64 m_bodyLimit = kUploadBodyLimit;
    struct Incoming
    {
        qint64 received = 0; // bytes since the connection's last complete request
        QByteArray head; // of that request, until its end was seen
        bool headSeen = false;
        qint64 limit = 0; // the body limit of its path, once the head was seen
    };
    QHash<const QTcpSocket *, Incoming> m_incoming;
    QList<Override> m_overrides;
    QList<Hold> m_holds;
    QList<HeldAnswer> m_held;
    QList<Drip> m_drips;
    std::optional<DevResponse> m_refusal; // set by handleRequest for missingHandler
    PushChannel m_push { m_state };
    DevMediaStore m_media;
};

} // namespace veyra::devserver
