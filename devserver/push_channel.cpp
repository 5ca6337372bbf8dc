/*
 * Keeps each user's open push sockets and carries frames between them and the server. A handshake
 * passes checkHandshake, which records its connection in m_opening so handshakes arriving together
 * all count it. adopt then moves the socket into m_sockets, maps it to its token's device and its
 * connection, and starts the ping timer with the first line. Outgoing text goes through write or
 * writeBinary, which abort a line whose encrypted backlog is too large; incoming text goes to
 * receive, which answers pings and hands other types to registered handlers. A ping marks a socket
 * in m_unanswered and any client traffic clears it; forget, run on disconnect, removes the socket
 * from every map and stops the timer with the last line.
 */
#include "devserver/push_channel.h"

#include "devserver/locked_device.h"
#include "devserver/state.h"
#include "devserver/store_bounds.h"
#include "utils/json.h"

#include <QSslSocket>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <exception>

namespace veyra::devserver {

namespace {

const QString kPushPrefix = QStringLiteral("/veyra/ws/");

// The user id of a push path, or none for any other path.
std::optional<QString> pushUserId(const QString &encodedPath)
{
    if (!encodedPath.startsWith(kPushPrefix))
        return std::nullopt;
    const QString segment = encodedPath.mid(kPushPrefix.size());
    // An empty id or one spanning another path level is refused; an encoded slash ("%2F") is not a
    // '/' here, so it passes and is decoded into the id. Example: "/veyra/ws/a%20b" gives the id
    // "a b".
    if (segment.isEmpty() || segment.contains(QLatin1Char('/')))
        return std::nullopt;
    return QUrl::fromPercentEncoding(segment.toUtf8());
}

std::optional<QString> claimedDeviceId(const DevRequest &request)
{
    return request.queryValue(QStringLiteral("device_id"));
}

QString frameText(const Json &frame)
{
    // Compact output (indent -1, ASCII not forced); invalid UTF-8 inside strings is replaced
    // instead of making dump throw, so a frame with bad text still goes out.
    return QString::fromStdString(frame.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString frameType(const Json &frame)
{
    const auto type = frame.find("type");
    // A missing or non-string type yields an empty name, which receive treats as a frame without a
    // type.
    if (type == frame.end() || !type->is_string())
        return {};
    return QString::fromStdString(type->get<std::string>());
}

// Keeps the user's latest frames, at most PushChannel::kRecordedFrames of them.
void keepLatest(QHash<QString, QList<Json>> &records, const QString &userId, const Json &frame)
{
    QList<Json> &frames = records[userId];
    // Example: with 1000 frames kept, the 1001st first removes the oldest, so the list stays at
    // 1000.
    if (frames.size() >= PushChannel::kRecordedFrames)
        frames.removeFirst();
    frames.append(frame);
}

} // namespace

PushChannel::PushChannel(DevState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{ }

PushChannel::~PushChannel()
{
    // The sockets go with this object; their last signals must not reach it half destroyed.
    for (const QList<QWebSocket *> &sockets : std::as_const(m_sockets)) {
        for (QWebSocket *socket : sockets)
            socket->disconnect(this);
    }
}

std::optional<DevResponse> PushChannel::checkHandshake(
    const DevRequest &request, QTcpSocket *connection, const QDateTime &now)
{
    // The path is checked before the refusal counter, so a request for another path never uses up
    // a forced refusal.
    const std::optional<QString> userId = pushUserId(request.path);
    if (!userId)
        return DevResponse::error(404, QStringLiteral("Not Found"));
    // A forced refusal comes before every token check; status 403 gets its own text, any other
    // status the invalid-credential text.
    if (m_refusals > 0) {
        --m_refusals;
        return DevResponse::error(m_refusalStatus,
            m_refusalStatus == 403 ? QStringLiteral("禁止访问") : QStringLiteral("登录凭证无效"));
    }
    const std::optional<QString> token = request.queryValue(QStringLiteral("token"));
    if (!token || token->isEmpty())
        return DevResponse::error(401, QStringLiteral("未提供登录凭证"));
    const DevState::TokenCheck check = m_state.checkAccessToken(*token, now);
    // Only an expired token gets its own message; every other status that is not Valid falls
    // through to the invalid-credential answer below.
    if (check.status == DevState::TokenStatus::Expired)
        return DevResponse::error(401, QStringLiteral("登录已过期"));
    // The token must be valid and issued to the very user named in the path, and that user must
    // still be found in the state.
    const DevUser *user = check.status == DevState::TokenStatus::Valid && check.userId == *userId
        ? m_state.userById(check.userId)
        : nullptr;
    if (!user)
        return DevResponse::error(401, QStringLiteral("登录凭证无效"));
    if (user->isDisabled)
        return DevResponse::error(403, QStringLiteral("账号已被禁用"));
    // The socket belongs to the device of its token; naming another one is refused.
    const std::optional<QString> claimed = claimedDeviceId(request);
    // An absent or empty device_id claims no device and passes.
    if (claimed && !claimed->isEmpty() && *claimed != check.deviceId)
        return DevResponse::error(403, QStringLiteral("设备与登录凭证不符"));
    // Counts open sockets plus handshakes already let through. Example: 18 open and 2 opening
    // gives 20, so this handshake gets 429.
    if (linesOf(*userId) >= kMaxLinesPerAccount)
        return DevResponse::error(
            429, QStringLiteral("该账号的推送连接已达%1条").arg(kMaxLinesPerAccount));
    // Counted from here until adopt takes the socket and removes the connection again, or until
    // the connection ends and linesOf prunes it.
    m_opening[*userId].append(connection);
    return std::nullopt;
}

qsizetype PushChannel::linesOf(const QString &userId)
{
    qsizetype opening = 0;
    if (const auto it = m_opening.find(userId); it != m_opening.end()) {
        // A handshake whose connection ended never opens its socket.
        it->removeIf([](const QPointer<QTcpSocket> &connection) {
            // A null pointer means the connection object was already deleted.
            return !connection || connection->state() != QAbstractSocket::ConnectedState;
        });
        opening = it->size();
        // Erasing an emptied entry keeps m_opening from holding a key for every user ever seen.
        if (opening == 0)
            m_opening.erase(it);
    }
    // value() yields an empty list for a user with no open socket, so such a user counts only the
    // pending handshakes.
    return m_sockets.value(userId).size() + opening;
}

QString PushChannel::socketDeviceId(const QWebSocket *socket) const
{
    return m_socketDevices.value(socket);
}

const DevDevice *PushChannel::lockedDevice(const QWebSocket *socket) const
{
    const QString deviceId = socketDeviceId(socket);
    // An empty device id or a device the state does not know counts as not locked.
    const DevDevice *device = deviceId.isEmpty() ? nullptr : m_state.deviceById(deviceId);
    return device && device->isLocked ? device : nullptr;
}

void PushChannel::adopt(
    std::unique_ptr<QWebSocket> owned, QSslSocket *connection, const QDateTime &now)
{
    const std::optional<QString> userId = pushUserId(owned->requestUrl().path(QUrl::FullyEncoded));
    // From here the socket is owned through Qt parenting; each path below either tracks it in the
    // maps or schedules its deletion.
    QWebSocket *socket = owned.release();
    socket->setParent(this);
    if (userId) {
        // The pending entry is removed before the token check, so a socket aborted below also
        // stops counting against the account.
        if (const auto opening = m_opening.find(*userId); opening != m_opening.end())
            opening->removeOne(QPointer<QTcpSocket>(connection));
    }
    // Read from the token again, exactly as the handshake read it.
    DevRequest opened;
    opened.query = decodeQuery(socket->requestUrl().query(QUrl::FullyEncoded).toUtf8());
    const DevState::TokenCheck check = m_state.checkAccessToken(
        opened.queryValue(QStringLiteral("token")).value_or(QString()), now);
    // A token that is no longer Valid since the handshake, or a path without a user id, ends the
    // socket here, before any map or signal sees it.
    if (!userId || check.status != DevState::TokenStatus::Valid) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // These entries live exactly as long as the socket is tracked; forget removes them.
    m_socketDevices.insert(socket, check.deviceId);
    m_connections.insert(socket, connection);
    socket->setMaxAllowedIncomingFrameSize(quint64(kClientFrameLimit));
    socket->setMaxAllowedIncomingMessageSize(quint64(kClientFrameLimit));
    // Each push goes out as one frame. Split at a frame size, a text may break inside a character,
    // which the standard allows but some clients refuse, dropping the line (Qt WebSockets 6.4).
    socket->setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize());
    m_sockets[*userId].append(socket);
    connect(socket, &QWebSocket::textMessageReceived, this,
        [this, socket, userId = *userId](const QString &text) { receive(socket, userId, text); });
    connect(socket, &QWebSocket::disconnected, this,
        [this, socket, userId = *userId] { forget(socket, userId); });
    // Binary frames and pongs count as answers to the pending ping; text frames clear the mark in
    // receive.
    connect(socket, &QWebSocket::binaryMessageReceived, this,
        [this, socket] { m_unanswered.remove(socket); });
    connect(socket, &QWebSocket::pong, this, [this, socket] { m_unanswered.remove(socket); });
    // The timer exists only while some line is open: created with the first adopted socket, reset
    // in forget when the last one goes.
    if (!m_pingTimer)
        startPinging();
    Q_EMIT socketOpened(*userId);
    Q_EMIT deviceSocketChanged(*userId, socketDeviceId(socket), true);
}

void PushChannel::push(const QString &userId, const Json &frame, const QString &deviceId)
{
    if (m_recordPushed)
        keepLatest(m_pushed, userId, frame);
    if (m_silent)
        return;
    const QString text = frameText(frame);
    // Decided once per frame from its type; when false, sockets whose device is locked are
    // skipped.
    const bool forLockedDevices = reachesLockedDevice(frameType(frame));
    // value() returns a copy, so the loop is not disturbed if a socket leaves the list while being
    // written to.
    for (QWebSocket *socket : m_sockets.value(userId)) {
        // An empty deviceId reaches all of the user's sockets.
        if (!deviceId.isEmpty() && socketDeviceId(socket) != deviceId)
            continue;
        if (forLockedDevices || !lockedDevice(socket))
            write(socket, text);
    }
}

bool PushChannel::isDeviceOnline(const QString &userId, const QString &deviceId) const
{
    const QList<QWebSocket *> sockets = m_sockets.value(userId);
    // Ids are compared exactly, so an empty deviceId matches sockets opened with a token tied to
    // no device.
    return std::any_of(sockets.begin(), sockets.end(),
        [this, &deviceId](const QWebSocket *socket) { return socketDeviceId(socket) == deviceId; });
}

void PushChannel::setClock(Clock &clock)
{
    m_clock = &clock;
    // The timer is recreated on the new clock only if one was running; otherwise the next adopt
    // starts it there.
    if (m_pingTimer)
        startPinging();
}

void PushChannel::startPinging()
{
    // Assigning destroys any previous timer, so at most one keeps pinging.
    m_pingTimer = m_clock->repeating(kPushPingInterval, [this] { pingLines(); });
}

void PushChannel::pingLines()
{
    // While silent nothing is pinged or aborted, and m_unanswered keeps whatever marks it has.
    if (m_silent)
        return;
    // Copied: a line closed here leaves the lists.
    QList<QWebSocket *> lines;
    for (const QList<QWebSocket *> &sockets : std::as_const(m_sockets))
        lines += sockets;
    for (QWebSocket *socket : std::as_const(lines)) {
        // Example: a line pinged at one tick that sends nothing before the next tick is aborted at
        // that next tick instead of being pinged again.
        if (m_unanswered.contains(socket)) {
            socket->abort();
            continue;
        }
        m_unanswered.insert(socket);
        socket->ping();
    }
}

void PushChannel::setRecordPushed(bool record)
{
    m_recordPushed = record;
    if (!record)
        m_pushed.clear();
}

void PushChannel::setRecordClientFrames(bool record)
{
    m_recordReceived = record;
    if (!record)
        m_received.clear();
}

void PushChannel::setClientFrameHandler(const QString &type, ClientFrameHandler handler)
{
    m_handlers.insert(type, std::move(handler));
}

void PushChannel::closeSockets(
    const QString &userId, int code, const std::optional<QString> &deviceId)
{
    // Copied: a socket may leave the list while it closes.
    const QList<QWebSocket *> sockets = m_sockets.value(userId);
    for (QWebSocket *socket : sockets) {
        // Without a device id every socket of the user closes; an empty device id matches only
        // sockets whose token is tied to no device.
        if (!deviceId || socketDeviceId(socket) == *deviceId)
            socket->close(QWebSocketProtocol::CloseCode(code));
    }
}

void PushChannel::refuseNextHandshakes(int count, int status)
{
    // Replaces any remaining count; a count of 0 or less refuses nothing, since checkHandshake
    // refuses only while it is above 0.
    m_refusals = count;
    m_refusalStatus = status;
}

void PushChannel::sendText(const QString &userId, const QString &text)
{
    // Skips the locked-device filter as well as the silent flag and the record.
    for (QWebSocket *socket : m_sockets.value(userId))
        write(socket, text);
}

void PushChannel::sendBinary(const QString &userId, const QByteArray &data)
{
    for (QWebSocket *socket : m_sockets.value(userId))
        writeBinary(socket, data);
}

void PushChannel::write(QWebSocket *socket, const QString &text)
{
    socket->sendTextMessage(text);
    dropIfUnread(socket);
}

void PushChannel::writeBinary(QWebSocket *socket, const QByteArray &data)
{
    socket->sendBinaryMessage(data);
    dropIfUnread(socket);
}

void PushChannel::dropIfUnread(QWebSocket *socket)
{
    // Only what the system could not take counts: what this turn wrote is handed on after it, so
    // a burst of pushes in one turn is no sign of a client that does not read.
    const QSslSocket *connection = m_connections.value(socket);
    // A socket without a recorded connection, or whose connection was deleted, is never dropped
    // here. Example: with 1 MiB plus one encrypted byte still waiting, the line is aborted.
    if (connection && connection->encryptedBytesToWrite() > kMaxUnsentBytes)
        socket->abort();
}

void PushChannel::receive(QWebSocket *socket, const QString &userId, const QString &text)
{
    // Any text, even text that does not parse, counts as an answer to the pending ping.
    m_unanswered.remove(socket);
    const std::optional<Json> parsed = json::parse(text.toUtf8());
    // Text that is not JSON, or JSON that is not an object, is dropped without an error frame and
    // is not recorded.
    if (!parsed || !parsed->is_object())
        return;
    const Json &frame = *parsed;
    if (m_recordReceived)
        keepLatest(m_received, userId, frame);
    const QString typeName = frameType(frame);
    if (typeName.isEmpty())
        return;
    // Pings are answered before the lock check, so a locked device still keeps its line alive.
    if (typeName == QLatin1String("ping")) {
        if (!m_silent)
            write(socket, frameText(Json { { "type", "pong" } }));
        return;
    }
    // Copied: a handler may register handlers.
    const ClientFrameHandler handler = m_handlers.value(typeName);
    // A type without a handler gets no error frame.
    if (!handler)
        return;
    // The lock refusal is thrown into the same catch as handler failures, so both reach the client
    // as the same "error" frame; only std::exception descendants are caught.
    try {
        // A locked device's read marks and typing notices are refused as its calls are.
        if (const DevDevice *locked = lockedDevice(socket))
            throw std::runtime_error(lockRefusalText(*locked).toStdString());
        handler(userId, frame);
    } catch (const std::exception &error) {
        if (!m_silent)
            write(socket,
                frameText(Json { { "type", "error" }, { "detail", std::string(error.what()) } }));
    }
}

void PushChannel::forget(QWebSocket *socket, const QString &userId)
{
    // take reads and removes the device id at once; the signal at the end still needs it.
    const QString deviceId = m_socketDevices.take(socket);
    m_connections.remove(socket);
    m_unanswered.remove(socket);
    // operator[] inserts an empty list for an unknown user; the isEmpty check below removes it
    // again.
    QList<QWebSocket *> &sockets = m_sockets[userId];
    sockets.removeOne(socket);
    if (sockets.isEmpty())
        m_sockets.remove(userId);
    // Stopping the timer with the last line means pingLines never runs with nothing to ping.
    if (m_sockets.isEmpty())
        m_pingTimer.reset();
    // deleteLater, because this runs inside the socket's own disconnected signal.
    socket->deleteLater();
    Q_EMIT deviceSocketChanged(userId, deviceId, false);
}

} // namespace veyra::devserver
