/*
 * Runs an HTTPS development server on top of Qt's HTTP server. A TlsListener accepts connections,
 * and watchSize bounds each request's head and body from the first byte, before the HTTP server
 * parses it. handleRequest turns each parsed request into a DevRequest, hands WebSocket upgrades
 * to the push channel and routes every other request through dispatch. Test hooks queue overrides,
 * redirects, holds and drips keyed by path prefix, and each is spent by a count of matching
 * requests. send writes the status line and headers itself, then cuts, stalls, drips or slices the
 * body.
 */
#include "devserver/dev_server.h"

#include "devserver/locked_device.h"
#include "devserver/routes.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QPointer>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace veyra::devserver {

namespace {

// One byte of the rest per interval, for as long as the connection is open.
void drip(QTcpSocket *socket, QByteArray rest, std::chrono::milliseconds every)
{
    // The timer is parented to the socket, so it goes with the socket. Each step carries its own
    // copy of the remaining bytes.
    QTimer::singleShot(every, socket, [socket, rest, every] {
        // Stops once the socket has closed or the body is used up.
        if (!socket->isOpen() || rest.isEmpty())
            return;
        socket->write(rest.left(1));
        drip(socket, rest.mid(1), every);
    });
}

// A long answer (a list of thousands of conversations) leaves a slice at a time, the next once the
// last has gone to the network: written whole, the connection's TLS and socket buffers would grow
// to the whole answer and keep that size for as long as the connection lives.
constexpr qsizetype kWriteSlice = 64 * 1024;

void writeInSlices(QTcpSocket *socket, const QByteArray &data, bool closeAfter)
{
    auto *tls = qobject_cast<QSslSocket *>(socket);
    const auto drained = [socket, tls] {
        return socket->bytesToWrite() == 0 && (!tls || tls->encryptedBytesToWrite() == 0);
    };
    const auto sent = std::make_shared<qsizetype>(0);
    const auto watch = std::make_shared<QList<QMetaObject::Connection>>();
    // Answers true once everything was handed to the socket.
    const auto step = [socket, data, closeAfter, sent, drained] {
        if (!socket->isOpen())
            return true;
        // A slice is written only when both the plain and the encrypted queues are empty, so at
        // most one slice waits in the buffers at a time.
        if (!drained())
            return false;
        // A 150 KiB body leaves as slices of 64, 64 and 22 KiB. When closeAfter is set, the third
        // slice is followed by a close.
        const QByteArray slice = data.mid(*sent, kWriteSlice);
        *sent += slice.size();
        socket->write(slice);
        if (*sent < data.size())
            return false;
        if (closeAfter)
            socket->disconnectFromHost();
        return true;
    };
    // An answer that fits in one slice finishes here, without hooking any signal.
    if (step())
        return;
    const auto next = [watch, step] {
        if (!step())
            return;
        // Once everything is written, every hook is removed, so later writes on a kept-alive
        // connection do not run this step again.
        for (const QMetaObject::Connection &each : std::as_const(*watch))
            QObject::disconnect(each);
    };
    // Both signals drive the next step, because on TLS the encrypted queue drains after the plain
    // one.
    watch->append(QObject::connect(socket, &QIODevice::bytesWritten, socket, next));
    if (tls)
        watch->append(QObject::connect(tls, &QSslSocket::encryptedBytesWritten, tls, next));
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

// A status not listed gets the generic phrase "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 507:
        return "Insufficient Storage";
    default:
        return "Status";
    }
}

// The path stays percent-encoded for matchArgs to decode segment by segment. The query is decoded
// here.
DevRequest toDevRequest(const QHttpServerRequest &request)
{
    DevRequest dev;
    dev.method = methodName(request.method());
    dev.peer = request.remoteAddress();
    const QUrl url = request.url();
    dev.path = url.path(QUrl::FullyEncoded);
    dev.query = decodeQuery(url.query(QUrl::FullyEncoded).toUtf8());
    dev.headers = request.headers();
    dev.body = request.body();
    return dev;
}

QStringList pathSegments(const QString &path)
{
    // The leading slash gives an empty first segment, which is dropped, so "/chat/1" gives "chat",
    // "1". A trailing slash keeps an empty last segment, so "/chat/" does not match the pattern
    // "/chat".
    QStringList segments = path.split(QLatin1Char('/'));
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    return segments;
}

QString decodeSegment(const QString &segment)
{
    return QUrl::fromPercentEncoding(segment.toUtf8());
}

const QString kArg = QStringLiteral("<arg>");
const QString kRest = QStringLiteral("<path>");

bool isParameter(const QString &patternSegment)
{
    return patternSegment == kArg || patternSegment == kRest;
}

// The decoded segments the pattern's "<arg>"s stand for, then what a final "<path>" stands for,
// or none when the path does not match.
std::optional<QStringList> matchArgs(const QStringList &pattern, const QStringList &segments)
{
    // Take the pattern "/media/<arg>/<path>" against "/media/7/a/b%20c". fixed is 2, and args are
    // "7" and then "a/b%20c". The rest is joined as received, not decoded.
    const bool hasRest = !pattern.isEmpty() && pattern.last() == kRest;
    const qsizetype fixed = hasRest ? pattern.size() - 1 : pattern.size();
    // With a final "<path>", the path needs at least the fixed segments, so "<path>" may stand for
    // nothing: "/media/7" matches with an empty rest.
    if (hasRest ? segments.size() < fixed : segments.size() != fixed)
        return std::nullopt;
    QStringList args;
    for (qsizetype i = 0; i < fixed; ++i) {
        const QString decoded = decodeSegment(segments.at(i));
        // Literals are compared with the decoded segment, so "/chat/favorit%65s" matches the
        // literal "favorites".
        if (pattern.at(i) == kArg)
            args.append(decoded);
        else if (pattern.at(i) != decoded)
            return std::nullopt;
    }
    if (hasRest)
        args.append(segments.mid(fixed).join(QLatin1Char('/')));
    return args;
}

// Of two patterns matching one path, the one with a literal segment where the other has "<arg>"
// or "<path>", first from the left, wins: "/chat/favorites" is not taken by "/chat/<arg>",
// whichever family registered first.
bool isMoreSpecific(const QStringList &pattern, const QStringList &other)
{
    // Compares position by position and stops at the first place where exactly one side is a
    // parameter. Patterns of the same shape give false, so the route registered first keeps its
    // place.
    for (qsizetype i = 0; i < pattern.size() && i < other.size(); ++i) {
        const bool isArg = isParameter(pattern.at(i));
        if (isArg != isParameter(other.at(i)))
            return !isArg;
    }
    return false;
}

// The length the head of a request announces for its body, when it names one.
std::optional<qint64> announcedLength(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length")
            continue;
        bool isNumber = false;
        const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&isNumber);
        if (isNumber)
            return length;
    }
    return std::nullopt;
}

// The path of a request's head, query left out; empty when the first line has none.
QByteArray requestPath(const QByteArray &head)
{
    // The first line runs to the carriage return, and the target is its second space-separated
    // part. "GET /upload/x?y=1 HTTP/1.1" gives "/upload/x".
    const QByteArray firstLine = head.left(head.indexOf('\r'));
    const QList<QByteArray> parts = firstLine.split(' ');
    if (parts.size() < 2)
        return {};
    const QByteArray &target = parts.at(1);
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

DevResponse tooLarge()
{
    return DevResponse::error(413, QStringLiteral("请求过大"));
}

bool isWebSocketUpgrade(const DevRequest &request)
{
    const auto upgrade = request.header("upgrade");
    return upgrade && upgrade->compare("websocket", Qt::CaseInsensitive) == 0;
}

} // namespace

// Matching prefers the more specific pattern, so the order of these registrations decides only
// between patterns of the same shape.
DevServer::DevServer(DevState state, const QSslConfiguration &tls, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_state(std::move(state))
    , m_tls(tls)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &DevServer::adoptWebSockets);
    connect(&m_push, &PushChannel::socketOpened, this, &DevServer::socketOpened);
    addAuthRoutes(*this);
    addUserRoutes(*this);
    addGrantRoutes(*this);
    addChatRoutes(*this);
    addGroupRoutes(*this);
    addFriendRoutes(*this);
    addDeviceRoutes(*this);
    addMessageCenterRoutes(*this);
    addBotRoutes(*this);
    addMomentRoutes(*this);
    addFavoriteRoutes(*this);
    addAdminRoutes(*this);
    addMediaRoutes(*this);
    addUploadRoutes(*this);
    addUpdateRoutes(*this);
    addPresence(*this);
}

DevServer::~DevServer() = default;

// Throws std::runtime_error naming the file when no PEM certificate or no PEM RSA key can be read
// from it.
QSslConfiguration DevServer::tlsFromFiles(const QString &certificatePath, const QString &keyPath)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificatePath, QSsl::Pem);
    if (chain.isEmpty())
        throw std::runtime_error("no PEM certificate in " + certificatePath.toStdString());
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the key " + keyPath.toStdString());
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        throw std::runtime_error("no PEM RSA key in " + keyPath.toStdString());
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificate
    return configuration;
}

// Passes the clock on to every part that times things, including the listener once it exists, so
// one clock drives them all.
void DevServer::setClock(Clock &clock)
{
    m_clock = &clock;
    m_connections.setClock(clock);
    m_media.setClock(clock);
    m_push.setClock(clock);
    if (m_listener)
        m_listener->setClock(clock);
}

quint16 DevServer::start(quint16 port, const QHostAddress &address)
{
    // Gives 0 when the address or port cannot be bound.
    auto listener = std::make_unique<TlsListener>(m_tls, *m_clock);
    if (!listener->listen(address, port))
        return 0;
    // The HTTP server reads a whole request before handing it over, so its size is watched from
    // the first byte: each connection is seen here before the HTTP server starts reading it.
    connect(listener.get(), &TlsListener::handshakeStarted, this, &DevServer::watchSize);
    m_listener = listener.release();
    bind(m_listener);
    // The port actually bound, which is what a caller learns when it asked for port 0.
    m_port = m_listener->serverPort();
    return m_port;
}

void DevServer::recordRequests(bool on)
{
    // Turning recording off also drops what was recorded.
    m_recording = on;
    if (!on)
        m_requests.clear();
}

void DevServer::watchSize(QSslSocket *socket)
{
    // The connection watch starts only once the TLS handshake has finished.
    connect(socket, &QSslSocket::encrypted, this, [this, socket] { m_connections.watch(socket); });
    connect(socket, &QIODevice::readyRead, this, [this, socket] {
        Incoming &incoming = m_incoming[socket];
        // Runs before the HTTP server reads: what is available is what just arrived.
        const QByteArray arrived = socket->peek(socket->bytesAvailable());
        // The first bytes after the entry was created or reset start a request.
        m_connections.received(socket, incoming.received == 0);
        incoming.received += arrived.size();
        if (!incoming.headSeen) {
            // Only the new bytes are searched, with the three before them for an end that straddles
            // the two, and no more is held than the bound: a head that never ends costs time and
            // memory in proportion to the bound, and then its answer.
            const qsizetype searchFrom = std::max<qsizetype>(0, incoming.head.size() - 3);
            // At most kHeadLimit bytes are ever held. Say the bound is 8,192 bytes: a head already
            // holding 8,000 bytes takes at most 192 more.
            incoming.head += arrived.left(kHeadLimit - incoming.head.size());
            const qsizetype end = incoming.head.indexOf("\r\n\r\n", searchFrom);
            // A full buffer without the blank line means the head is over the bound, and it is
            // answered with 431 before the HTTP server sees it.
            if (end < 0 && incoming.head.size() >= kHeadLimit)
                return refuse(socket, DevResponse::error(431, QStringLiteral("请求头过大")));
            if (end >= 0) {
                incoming.headSeen = true;
                m_connections.headEnded(socket);
                const bool upload = requestPath(incoming.head).startsWith(kUploadPath);
                // Upload paths get the upload bound and all others the JSON bound, both capped by
                // m_bodyLimit.
                incoming.limit = std::min(m_bodyLimit, upload ? kUploadBodyLimit : kJsonBodyLimit);
                // The body may use what the limit leaves after the head and its blank line. With a
                // limit of 1,000 and the head's end found at 200, any stated length above 796 is
                // refused.
                const std::optional<qint64> length = announcedLength(incoming.head.left(end));
                incoming.head.clear();
                // Answered before the body is sent, as soon as the head says it is too large.
                if (length && *length > incoming.limit - (end + 4))
                    return refuse(socket, tooLarge());
            }
        }
        // Counts everything received since the entry began, head included. Before the head is
        // complete, the server-wide limit applies. Bytes keep adding up until handleRequest resets
        // the entry.
        if (incoming.received > (incoming.headSeen ? incoming.limit : m_bodyLimit))
            refuse(socket, tooLarge());
    });
    connect(socket, &QObject::destroyed, this, [this, socket] { m_incoming.remove(socket); });
}

void DevServer::refuse(QSslSocket *socket, const DevResponse &answer)
{
    m_incoming.remove(socket);
    // The HTTP server reads no more of this connection. What the client still sends is dropped,
    // never held, and the line stays until the client has had the answer: closing while it is
    // busy sending would reset the line before it reads it.
    disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
    const auto drop = [socket] { socket->skip(socket->bytesAvailable()); };
    connect(socket, &QIODevice::readyRead, socket, drop);
    drop();
    // Sent as the last answer on the connection, so it carries "Connection: close".
    send(socket, answer, true);
    const auto closeOnceSent = [socket] {
        if (socket->bytesToWrite() > 0 || socket->encryptedBytesToWrite() > 0)
            return false;
        // Once the plain and encrypted bytes have all gone, the close still waits
        // kLingerAfterRefusal so the client can read the answer.
        QTimer::singleShot(kLingerAfterRefusal, socket, [socket] { socket->disconnectFromHost(); });
        return true;
    };
    if (closeOnceSent())
        return;
    const auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = connect(socket, &QSslSocket::encryptedBytesWritten, socket, [watch, closeOnceSent] {
        if (closeOnceSent())
            QObject::disconnect(*watch);
    });
}

void DevServer::route(const QByteArray &method, const QString &pattern, Handler handler)
{
    // Each pattern is split into segments once, here, rather than on every request.
    m_routes.push_back(Route { method, pathSegments(pattern), std::move(handler) });
}

void DevServer::authedRoute(const QByteArray &method, const QString &pattern, AuthedHandler handler)
{
    // The wrapped handler runs only with a user that passed authenticate; otherwise the refusal is
    // the answer.
    route(method, pattern, [this, handler = std::move(handler)](const DevRequest &request) {
        auto outcome = authenticate(request);
        if (auto *refusal = std::get_if<DevResponse>(&outcome))
            return *refusal;
        return handler(request, *std::get<DevUser *>(outcome));
    });
}

std::variant<DevUser *, DevResponse> DevServer::authenticate(const DevRequest &request)
{
    // A missing header reads as empty and fails the "Bearer " check.
    const QByteArray authorization = request.header("authorization").value_or(QByteArray());
    if (!authorization.startsWith("Bearer "))
        return DevResponse::error(401, QStringLiteral("未提供登录凭证"));
    // The token is everything after the seven characters of "Bearer ".
    const QString token = QString::fromUtf8(authorization.mid(7));
    const DevState::TokenCheck check = m_state.checkAccessToken(token, now());
    if (check.status == DevState::TokenStatus::Expired)
        return DevResponse::error(401, QStringLiteral("登录已过期"));
    if (check.status == DevState::TokenStatus::Revoked)
        return DevResponse::error(
            401, QStringLiteral("DEVICE_REVOKED: 你的账号在另一台设备上退出登录"));
    // Any other token status, or a valid token whose user record is missing, gives the
    // invalid-credential refusal.
    DevUser *user
        = check.status == DevState::TokenStatus::Valid ? m_state.userById(check.userId) : nullptr;
    if (!user)
        return DevResponse::error(401, QStringLiteral("登录凭证无效"));
    if (user->isDisabled)
        return DevResponse::error(403, QStringLiteral("账号已被禁用"));
    // The disabled check comes first. The locked-device check comes last and can refuse even a
    // valid session.
    if (auto refusal = refuseLockedDevice(*this, request, check.deviceId))
        return *refusal;
    return user;
}

void DevServer::answerNext(int count, int status, const QByteArray &body,
    const QByteArray &contentType, const QString &pathPrefix, bool announceLength)
{
    // With announceLength false, the body is sent without a Content-Length and ends when the
    // connection closes.
    DevResponse response { status, body, contentType, {} };
    response.announceLength = announceLength;
    m_overrides.append(Override { count, pathPrefix, response });
}

void DevServer::overstateNext(int count, qint64 statedLength, const QString &pathPrefix)
{
    // An empty JSON array announced as statedLength bytes long. send then writes what there is and
    // leaves the client waiting for the rest.
    DevResponse response = DevResponse::json(Json::array());
    response.statedLength = statedLength;
    m_overrides.append(Override { count, pathPrefix, response });
}

void DevServer::answerNormally(const QString &pathPrefix)
{
    // Removes only overrides with exactly this prefix, and every such override.
    m_overrides.removeIf(
        [&pathPrefix](const Override &override) { return override.pathPrefix == pathPrefix; });
}

void DevServer::redirectNext(int count, const QString &pathPrefix, const QByteArray &location)
{
    m_overrides.append(
        Override { count, pathPrefix, DevResponse { 302, {}, {}, { { "Location", location } } } });
}

void DevServer::holdNext(int count, const QString &pathPrefix)
{
    m_holds.append(Hold { count, pathPrefix });
}

void DevServer::releaseHeld(int count)
{
    // A negative count releases every held answer and also drops every queued hold.
    if (count < 0)
        m_holds.clear();
    // Answers leave in the order they were held. With three held and count 2, the first two go. A
    // socket gone in the meantime is skipped.
    const qsizetype released
        = count < 0 ? m_held.size() : std::min(qsizetype(count), m_held.size());
    const QList<HeldAnswer> answers = m_held.first(released);
    m_held.remove(0, released);
    for (const HeldAnswer &held : answers) {
        if (held.socket)
            answer(held.socket, held.response);
    }
}

void DevServer::dripNext(int count, std::chrono::milliseconds every, const QString &pathPrefix)
{
    m_drips.append(Drip { count, pathPrefix, every });
}

void DevServer::setAccessTokenLifetime(std::chrono::seconds lifetime)
{
    m_state.setAccessTokenLifetime(lifetime);
}

void DevServer::expireAccessTokens()
{
    m_state.expireAccessTokens(now());
}

bool DevServer::idle() const
{
    // Idle means nothing is held back and no connection is partway through sending a request. An
    // entry that has received bytes is reset only when handleRequest takes its request.
    if (!m_held.isEmpty())
        return false;
    return std::none_of(m_incoming.cbegin(), m_incoming.cend(),
        [](const Incoming &incoming) { return incoming.received > 0; });
}

bool DevServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Resets the size count, so the next request on a kept-alive connection starts from zero.
    m_incoming.remove(socket);
    DevRequest dev = toDevRequest(request);
    if (m_recording) {
        // Keeps only the latest kRecordedRequests, dropping the oldest first.
        if (m_requests.size() >= kRecordedRequests)
            m_requests.removeFirst();
        m_requests.append(dev);
    }

    if (isWebSocketUpgrade(dev)) {
        // Writing nothing lets the upgrade through; a refusal is written by missingHandler, after
        // which the server closes the connection instead of handing it to the socket server.
        m_refusal = acceptHandshake(dev, socket);
        // An accepted upgrade leaves the connection watch, because from then on the push channel
        // checks the line.
        if (!m_refusal)
            m_connections.forget(socket);
        return !m_refusal;
    }

    DevResponse response = dispatch(dev);
    // Only the first drip whose prefix matches applies. It spends one of its count and leaves the
    // list at zero.
    for (auto it = m_drips.begin(); it != m_drips.end(); ++it) {
        if (!dev.path.startsWith(it->pathPrefix))
            continue;
        response.dripEvery = it->every;
        if (--it->remaining <= 0)
            m_drips.erase(it);
        break;
    }
    // A matching hold keeps the answer instead of writing it and pauses the watch, so the waiting
    // client is not closed as quiet. releaseHeld writes it later.
    for (auto it = m_holds.begin(); it != m_holds.end(); ++it) {
        if (!dev.path.startsWith(it->pathPrefix))
            continue;
        if (--it->remaining <= 0)
            m_holds.erase(it);
        m_held.append(HeldAnswer { QPointer(socket), response });
        m_connections.pause(socket);
        return true;
    }
    answer(socket, response);
    return true;
}

void DevServer::answer(QTcpSocket *socket, const DevResponse &response)
{
    send(socket, response);
    // Answers that leave their body unfinished on purpose keep the watch paused. Every other
    // answer restarts it, as if the connection had just moved.
    if (response.stallAfter || response.statedLength || response.dripEvery)
        m_connections.pause(socket);
    else
        m_connections.resume(socket);
}

void DevServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Q_UNUSED(request)
    send(socket, m_refusal.value_or(DevResponse::error(404, QStringLiteral("Not Found"))));
    m_refusal.reset();
}

DevResponse DevServer::dispatch(DevRequest &request)
{
    // The first override whose prefix starts the path wins and spends one use. An empty prefix
    // matches every path.
    for (auto it = m_overrides.begin(); it != m_overrides.end(); ++it) {
        if (!request.path.startsWith(it->pathPrefix))
            continue;
        const DevResponse response = it->response;
        if (--it->remaining <= 0)
            m_overrides.erase(it);
        return response;
    }

    const QStringList segments = pathSegments(request.path);
    bool pathKnown = false;
    const Route *best = nullptr;
    QStringList bestArgs;
    // Every route is tried. A path that any route matches gets 405 for a wrong method rather than
    // 404. Among routes with the right method, a later match replaces the best only when it is
    // more specific. GET "/chat/favorites" checked against "/chat/<arg>" and then
    // "/chat/favorites" picks the second.
    for (const Route &route : m_routes) {
        std::optional<QStringList> args = matchArgs(route.segments, segments);
        if (!args)
            continue;
        pathKnown = true;
        if (route.method != request.method
            || (best && !isMoreSpecific(route.segments, best->segments)))
            continue;
        best = &route;
        bestArgs = std::move(*args);
    }
    if (!best)
        return pathKnown ? DevResponse::error(405, QStringLiteral("Method Not Allowed"))
                         : DevResponse::error(404, QStringLiteral("Not Found"));
    // The "<arg>" values in pattern order, with what a final "<path>" stands for at the end.
    request.args = bestArgs;
    return best->handler(request);
}

std::optional<DevResponse> DevServer::acceptHandshake(
    const DevRequest &request, QTcpSocket *connection)
{
    for (auto it = m_overrides.begin(); it != m_overrides.end(); ++it) {
        // Unlike in dispatch, an override with an empty prefix never answers an upgrade.
        if (it->pathPrefix.isEmpty() || !request.path.startsWith(it->pathPrefix))
            continue;
        const DevResponse response = it->response;
        if (--it->remaining <= 0)
            m_overrides.erase(it);
        return response;
    }

    return m_push.checkHandshake(request, connection, now());
}

void DevServer::adoptWebSockets()
{
    // Adopts every pending socket in one pass, and stops if the server hands out none.
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (!socket)
            return;
        QSslSocket *connection = connectionOf(*socket);
        m_push.adopt(std::move(socket), connection, now());
    }
}

QSslSocket *DevServer::connectionOf(const QWebSocket &socket) const
{
    // The socket's TCP connection is found among each server's direct children by matching peer
    // address and port. When none matches, the result is null.
    for (const QTcpServer *server : servers()) {
        for (QSslSocket *connection :
            server->findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly)) {
            if (connection->peerPort() == socket.peerPort()
                && connection->peerAddress() == socket.peerAddress())
                return connection;
        }
    }
    return nullptr;
}

void DevServer::send(QTcpSocket *socket, const DevResponse &response, bool lastOnConnection)
{
    // Nothing is written to a closed socket.
    if (!socket->isOpen())
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // Without a length the body ends where the connection does. A cut ends the connection too,
    // and says so: an answer whose body ends before the cut (a one-byte probe) is whole, and a
    // client would send its next request on a line about to close, which then fails unanswered.
    if (lastOnConnection || !response.announceLength || response.cutAfter)
        head += "Connection: close\r\n";
    // A stated length takes the place of the real body size, so a test can announce more than it
    // sends.
    if (response.announceLength)
        head += "Content-Length: "
            + QByteArray::number(response.statedLength.value_or(response.body.size())) + "\r\n";
    head += "\r\n";
    // A cut sends the head and the first cutAfter bytes of the body, then closes.
    if (response.cutAfter) {
        socket->write(head + response.body.left(*response.cutAfter));
        socket->disconnectFromHost();
        return;
    }
    // A stall or an overstated length writes only part of the answer and leaves the connection
    // open.
    if (response.stallAfter || response.statedLength) {
        socket->write(
            head + response.body.left(response.stallAfter.value_or(response.body.size())));
        return;
    }
    // The head goes at once and the body follows one byte per interval.
    if (response.dripEvery) {
        socket->write(head);
        drip(socket, response.body, *response.dripEvery);
        return;
    }
    // Without a Content-Length the body ends with the connection, so writeInSlices closes after
    // the last slice.
    writeInSlices(socket, head + response.body, !response.announceLength);
}

} // namespace veyra::devserver
