/*
 * A WebSocket client built directly on QSslSocket. open starts TCP or TLS, sends the upgrade
 * request once the line is connected or encrypted, and waits on openingSettled until readAnswer
 * accepts the answer or refuse records why it failed. Once open, reading is paced: readyRead only
 * queues one readTurn, which reads a bounded share, hands frames from m_reader to take, answers
 * the newest ping and queues itself again while data remains; nothing is read until textReceived
 * has a listener. startClosing sends a close frame and arms the grace timer, finishWhenRead emits
 * failed and ended only after what arrived before the line went has been read, and the destructor
 * hands the socket to the application so a closing handshake can finish without this object.
 */
#include "services/websocket_connection.h"

#include "utils/err.h"
#include "utils/redact.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QMetaMethod>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace veyra {

namespace {

// How long a closing connection may take to finish its closing handshake before the socket goes.
constexpr std::chrono::seconds kCloseGrace { 3 };
// An opening handshake's answer is a status line and a few headers.
constexpr qsizetype kAnswerLimit = 64 * 1024;
// What one turn of the event loop reads of the line at most: the rest waits for the next turn,
// so that a flood leaves the interface answering.
constexpr qint64 kReadPerTurn = 64 * 1024;
// What the socket takes from the system ahead of the reading; past it the server has to wait.
constexpr qint64 kReadBufferLimit = 256 * 1024;
// The fixed value the WebSocket standard appends to the client's key before hashing it for the
// server's accept header.
constexpr const char *kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr int kTextOpcode = 0x1;
constexpr int kCloseOpcode = 0x8;
constexpr int kPongOpcode = 0xA;
constexpr int kNormalClosure = 1000;
// Recorded by take when a close frame carries no code; it is never sent.
constexpr int kNoCodeGiven = 1005;

// Filled four bytes at a time from the system generator, with the last chunk cut short: 16 bytes
// take four values, and 6 bytes take two, the second used for two bytes.
QByteArray randomBytes(qsizetype count)
{
    QByteArray bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        const quint32 value = QRandomGenerator::system()->generate();
        bytes.append(reinterpret_cast<const char *>(&value),
            std::min<qsizetype>(qsizetype(sizeof value), count - bytes.size()));
    }
    return bytes;
}

struct Refusal
{
    QString why;
    // Set only when the server answered HTTP with a status other than 101; open then throws
    // WsHandshakeRefused with it.
    std::optional<int> status {}; // of an answer other than 101
};

// The handshake's answer, or why it refuses the connection.
std::optional<Refusal> refusalIn(const QByteArray &answer, const QByteArray &key)
{
    // Lines split on '\n' and trimmed, so the '\r' goes. "HTTP/1.1 403 Forbidden" gives status 403
    // with the reason "Forbidden", while a first line that is not HTTP/1.x with a numeric code
    // gets no status.
    const QList<QByteArray> lines = answer.split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    bool isNumber = false;
    const int code = status.value(1).toInt(&isNumber);
    if (!status.value(0).startsWith("HTTP/1.") || !isNumber)
        return Refusal { QStringLiteral(
            "the push server did not answer the opening handshake over HTTP") };
    if (code != 101) {
        const QByteArray reason = status.mid(2).join(' ');
        return Refusal {
            QStringLiteral("the push server refused the opening handshake with HTTP status %1 (%2)")
                .arg(code)
                .arg(QString::fromLatin1(reason)),
            code
        };
    }
    QByteArray upgrade;
    QByteArray connection;
    QByteArray accept;
    // Header names compare in lower case; a line without a colon is skipped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "upgrade")
            upgrade = value.toLower();
        else if (name == "connection")
            connection = value.toLower();
        else if (name == "sec-websocket-accept")
            accept = value;
        else if ((name == "sec-websocket-extensions" || name == "sec-websocket-protocol")
            && !value.isEmpty())
            return Refusal { QStringLiteral(
                "the push server chose an extension or subprotocol not asked for") };
    }
    // Connection may list several tokens: "keep-alive, Upgrade" is accepted once lowercased and
    // split.
    const QList<QByteArray> options = connection.split(',');
    const bool upgraded = std::any_of(options.begin(), options.end(),
        [](const QByteArray &option) { return option.trimmed() == "upgrade"; });
    // The accept value must be the base64 SHA-1 of this connection's key joined with the fixed
    // value.
    const QByteArray expected
        = QCryptographicHash::hash(key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
    if (upgrade != "websocket" || !upgraded || accept != expected)
        return Refusal { QStringLiteral(
            "the push server's answer to the opening handshake is not a WebSocket upgrade") };
    return std::nullopt;
}

} // namespace

QCoro::Task<std::unique_ptr<WsConnection>> WebSocketConnection::open(
    QString url, std::shared_ptr<WsOpenAbort> abort)
{
    // An abort that came before the call fails it at once, before any socket is made.
    if (abort && abort->isAborted())
        throw std::runtime_error("the push connection attempt was abandoned");
    // Owned until it is open: if the awaiting coroutine is destroyed or throws, the destructor
    // aborts the socket.
    std::unique_ptr<WebSocketConnection> connection(new WebSocketConnection);
    QMetaObject::Connection onAbort;
    if (abort)
        onAbort = QObject::connect(
            abort.get(), &WsOpenAbort::aborted, connection.get(), [raw = connection.get()] {
                raw->refuse(QStringLiteral("the push connection attempt was abandoned"));
            });
    connection->start(QUrl(url));
    // The phase is checked again after each signal, and the wait ends only once it has left
    // Opening.
    while (connection->m_phase == Phase::Opening)
        co_await qCoro(connection.get(), &WebSocketConnection::openingSettled);
    QObject::disconnect(onAbort);
    if (connection->m_phase != Phase::Open) {
        // The reason is thrown without URL queries.
        const QString why = redactUrlQueries(connection->m_refusal);
        if (connection->m_refusalStatus)
            throw WsHandshakeRefused(*connection->m_refusalStatus, why);
        throw std::runtime_error(why.toStdString());
    }
    co_return std::unique_ptr<WsConnection>(connection.release());
}

WebSocketConnection::WebSocketConnection()
    : m_socket(new QSslSocket)
    , m_grace(new QTimer(this))
    , m_reader(kIncomingLimit)
{
    // Limits what the socket takes from the system ahead of readTurn; past it, the server has to
    // wait.
    m_socket->setReadBufferSize(kReadBufferLimit);
    m_grace->setSingleShot(true);
    m_grace->setInterval(kCloseGrace);
    // When the grace time runs out after a close frame, the line is cut.
    QObject::connect(m_grace, &QTimer::timeout, m_socket, &QAbstractSocket::abort);
    // A plain ws line sends the handshake on connect; a wss line waits for encrypted, below.
    QObject::connect(m_socket, &QAbstractSocket::connected, this, [this] {
        if (m_url.scheme() == QLatin1String("ws"))
            sendHandshake();
    });
    QObject::connect(m_socket, &QSslSocket::encrypted, this, &WebSocketConnection::sendHandshake);
    QObject::connect(m_socket, &QIODevice::readyRead, this, &WebSocketConnection::readArrived);
    QObject::connect(
        m_socket, &QAbstractSocket::errorOccurred, this, &WebSocketConnection::onSocketError);
    QObject::connect(
        m_socket, &QAbstractSocket::disconnected, this, &WebSocketConnection::onDisconnected);
}

WebSocketConnection::~WebSocketConnection()
{
    // Cut first, so that no slot of this object runs while it is being destroyed.
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    // Deleted later in any case: this may run inside one of the socket's own signals.
    m_socket->setParent(QCoreApplication::instance());
    if (m_phase == Phase::Opening)
        m_socket->abort();
    // An unconnected socket has nothing left to say and is freed at once.
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        m_socket->deleteLater();
        return;
    }
    if (m_phase == Phase::Open)
        sendClose(kNormalClosure);
    // Let the closing handshake finish; what still comes is not read.
    QObject::connect(m_socket, &QIODevice::readyRead, m_socket,
        [socket = m_socket] { socket->skip(socket->bytesAvailable()); });
    QObject::connect(m_socket, &QAbstractSocket::disconnected, m_socket, &QObject::deleteLater);
    // Whichever comes first, the line ending or the grace time, frees the socket.
    QTimer::singleShot(kCloseGrace, m_socket, [socket = m_socket] {
        socket->abort();
        socket->deleteLater();
    });
}

void WebSocketConnection::start(const QUrl &url)
{
    m_url = url;
    const bool secure = url.scheme() == QLatin1String("wss");
    // Only ws and wss addresses with a host are opened; refuse wakes the waiting open.
    if (!url.isValid() || (!secure && url.scheme() != QLatin1String("ws"))
        || url.host().isEmpty()) {
        refuse(QStringLiteral("not a WebSocket address"));
        return;
    }
    // 16 random bytes give a 24-character base64 key, kept for the accept check.
    m_key = randomBytes(16).toBase64();
    if (secure)
        m_socket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    else
        m_socket->connectToHost(url.host(), quint16(url.port(80)));
}

void WebSocketConnection::sendHandshake()
{
    // An empty path is sent as "/", and the query goes along in its encoded form.
    const QByteArray resource = m_url.path(QUrl::FullyEncoded).isEmpty()
        ? QByteArray("/")
        : m_url.path(QUrl::FullyEncoded).toUtf8();
    const QByteArray query
        = m_url.hasQuery() ? "?" + m_url.query(QUrl::FullyEncoded).toUtf8() : QByteArray();
    // The Host header is the authority without user info, with an explicit port kept.
    const QByteArray host
        = m_url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toUtf8();
    m_socket->write("GET " + resource + query + " HTTP/1.1\r\nHost: " + host
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key
        + "\r\nSec-WebSocket-Version: 13\r\n\r\n");
}

// Acts only while Opening, so later failures after the first change nothing. The socket is aborted
// before the waiter is woken.
void WebSocketConnection::refuse(const QString &why, std::optional<int> status)
{
    if (m_phase != Phase::Opening)
        return;
    m_phase = Phase::Refused;
    m_refusal = why;
    m_refusalStatus = status;
    m_socket->abort();
    Q_EMIT openingSettled();
}

void WebSocketConnection::readArrived()
{
    // The TLS socket says so for every few kilobytes it decrypts, many times within one turn of
    // the event loop: reading here would hand on a turn's share at each of them. The turn is
    // queued instead, once, and reads its bounded share when the loop comes round to it.
    if (m_phase == Phase::Opening)
        readAnswer();
    else
        queueTurn();
}

// Reads at most one byte past the limit in total, so a longer answer is detected: with 65,000
// bytes held, at most 537 more are read.
void WebSocketConnection::readAnswer()
{
    m_answer += m_socket->read(kAnswerLimit + 1 - m_answer.size());
    const qsizetype end = m_answer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_answer.size() > kAnswerLimit)
            refuse(QStringLiteral("the push server's answer to the opening handshake is too long"));
        return;
    }
    if (const std::optional<Refusal> refusal = refusalIn(m_answer.left(end), m_key)) {
        refuse(refusal->why, refusal->status);
        return;
    }
    // Frames that came with the answer wait for a listener like the rest.
    m_reader.append(QByteArrayView(m_answer).sliced(end + 4));
    m_answer = {};
    m_phase = Phase::Open;
    Q_EMIT openingSettled();
}

bool WebSocketConnection::isHeard() const
{
    // Messages wait for a listener: the frames that come with the handshake's answer arrive
    // before whoever opened the connection could listen. Once closing, nobody needs to.
    return m_phase != Phase::Open
        || isSignalConnected(QMetaMethod::fromSignal(&WsConnection::textReceived));
}

// Connecting a listener queues a turn, so frames that wait since the handshake are delivered.
void WebSocketConnection::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&WsConnection::textReceived))
        queueTurn();
}

void WebSocketConnection::queueTurn()
{
    // At most one turn is queued at any time, however many readyRead signals arrive.
    if (std::exchange(m_turnQueued, true))
        return;
    QMetaObject::invokeMethod(this, &WebSocketConnection::readTurn, Qt::QueuedConnection);
}

void WebSocketConnection::readTurn()
{
    // Cleared first, so that a signal emitted during this turn may queue the next one.
    m_turnQueued = false;
    if (m_phase == Phase::Opening || m_phase == Phase::Refused || m_phase == Phase::Ended
        || !isHeard())
        return;
    // A listener may destroy this object inside take; every later step checks first.
    const QPointer<WebSocketConnection> self(this);
    qint64 budget = kReadPerTurn;
    int messages = 0;
    m_moreToRead = false;
    // The reader is drained before more is read, so the socket is read only when no whole frame is
    // held. With a 64 KiB budget and 100 KiB waiting, one read takes 64 KiB, and once the reader
    // has been drained the rest waits for the next turn.
    while (!m_readDone) {
        std::optional<WsFrameEvent> event = m_reader.next();
        if (!event) {
            if (budget == 0) {
                m_moreToRead = true;
                break;
            }
            const QByteArray bytes = m_socket->read(budget);
            // An empty read means the socket holds no more for now; the turn ends without asking
            // for another.
            if (bytes.isEmpty())
                break;
            budget -= bytes.size();
            m_reader.append(bytes);
            continue;
        }
        const bool message
            = event->kind == WsFrameEvent::Kind::Text || event->kind == WsFrameEvent::Kind::Binary;
        take(std::move(*event));
        if (!self)
            return;
        // Only text and binary messages count toward the limit; pings and closes do not.
        if (message && ++messages == kMessagesPerTurn) {
            m_moreToRead = true;
            break;
        }
    }
    // At most one pong per turn, for the newest ping seen during it.
    answerPing();
    if (!self)
        return;
    // A turn that stopped on its limits queues another; one that ran dry lets finishWhenRead see
    // whether the line has gone.
    if (m_moreToRead && !m_readDone)
        queueTurn();
    else
        finishWhenRead();
}

void WebSocketConnection::take(WsFrameEvent event)
{
    switch (event.kind) {
    case WsFrameEvent::Kind::Text:
        // Messages that arrive while Closing are dropped.
        if (m_phase == Phase::Open)
            Q_EMIT textReceived(event.text);
        return;
    case WsFrameEvent::Kind::Binary:
        if (m_phase == Phase::Open)
            Q_EMIT binaryReceived(event.data);
        return;
    case WsFrameEvent::Kind::Ping:
        // The standard lets a pong answer only the newest of the pings not yet answered.
        m_ping = std::move(event.data);
        return;
    // The server's close is answered with the same code, after which the line is closed from this
    // side.
    case WsFrameEvent::Kind::Close:
        m_readDone = true;
        m_closeCode = event.code.value_or(kNoCodeGiven);
        startClosing(event.code, true);
        return;
    // A malformed frame closes the connection with the reader's code and emits failed, but only if
    // the connection was still open.
    case WsFrameEvent::Kind::Failure:
        break;
    }
    m_readDone = true;
    const bool wasOpen = m_phase == Phase::Open;
    startClosing(event.code, false);
    const QPointer<WebSocketConnection> self(this);
    if (wasOpen)
        Q_EMIT failed(QStringLiteral("closed by the client with code %1: %2")
                          .arg(*event.code)
                          .arg(event.text));
    // A graceful end, so the close frame queued by startClosing is still sent.
    if (self)
        m_socket->disconnectFromHost();
}

void WebSocketConnection::answerPing()
{
    const std::optional<QByteArray> ping = std::exchange(m_ping, std::nullopt);
    if (!ping || m_phase != Phase::Open)
        return;
    write(kPongOpcode, *ping);
    // A pong adds to the backlog as well, which may drop the connection.
    dropIfUnread();
}

// Only an open connection sends a close frame; the grace timer starts in every case.
void WebSocketConnection::startClosing(std::optional<int> code, bool closeLine)
{
    if (m_phase == Phase::Open) {
        sendClose(code);
        m_phase = Phase::Closing;
    }
    m_grace->start();
    // Last: the line may end at once, and whoever listens may let this object go then.
    if (closeLine)
        m_socket->disconnectFromHost();
}

void WebSocketConnection::sendClose(std::optional<int> code)
{
    QByteArray payload;
    // The code goes as two big-endian bytes: 1000 becomes 0x03 0xE8. Without a code the payload is
    // empty.
    if (code) {
        payload.resize(2);
        qToBigEndian(quint16(*code), payload.data());
    }
    write(kCloseOpcode, payload);
}

// Frames are always final and masked. Up to 125 bytes the length fits the second byte, up to
// 65,535 it takes 126 and two more bytes, and beyond that 127 and eight. A 300-byte text frame
// starts 0x81 0xFE 0x01 0x2C, followed by the four mask bytes. The reservation of 14 covers the
// longest header.
void WebSocketConnection::write(int opcode, QByteArrayView payload)
{
    QByteArray frame;
    frame.reserve(payload.size() + 14);
    frame.append(char(0x80 | opcode));
    const auto size = quint64(payload.size());
    if (size < 126) {
        frame.append(char(0x80 | size));
    } else if (size <= 0xFFFF) {
        frame.append(char(0x80 | 126));
        frame.resize(frame.size() + 2);
        qToBigEndian(quint16(size), frame.data() + frame.size() - 2);
    } else {
        frame.append(char(0x80 | 127));
        frame.resize(frame.size() + 8);
        qToBigEndian(size, frame.data() + frame.size() - 8);
    }
    // A client masks what it sends with a key nobody can foresee.
    const QByteArray mask = randomBytes(4);
    frame.append(mask);
    const qsizetype start = frame.size();
    frame.resize(start + payload.size());
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame[start + i] = char(payload[i] ^ mask[i % 4]);
    m_socket->write(frame);
}

// Counts both what waits to be encrypted and what is encrypted but not yet sent.
qint64 WebSocketConnection::outgoingBytes() const
{
    return m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite();
}

// Past kOutgoingLimit, the connection is dropped without a close frame: the phase moves to
// Closing, reading stops, failed is emitted and the line is aborted.
void WebSocketConnection::dropIfUnread()
{
    const qint64 waiting = outgoingBytes();
    if (m_phase != Phase::Open || waiting <= kOutgoingLimit)
        return;
    // A close frame would wait behind the rest.
    m_phase = Phase::Closing;
    m_readDone = true;
    const QPointer<WebSocketConnection> self(this);
    Q_EMIT failed(
        QStringLiteral("dropped by the client: the server has not read the last %1 bytes sent")
            .arg(waiting));
    if (self)
        m_socket->abort();
}

// While opening, the socket's error becomes the refusal. While open, only the first error is kept,
// without URL queries; errors in Closing are ignored.
void WebSocketConnection::onSocketError()
{
    if (m_phase == Phase::Opening) {
        refuse(m_socket->errorString());
        return;
    }
    // The server closing the line after the closing handshake is the orderly end.
    if (m_phase == Phase::Open && !m_lineError) {
        m_lineError = redactUrlQueries(m_socket->errorString());
        finishWhenRead();
    }
}

void WebSocketConnection::onDisconnected()
{
    if (m_phase == Phase::Opening) {
        refuse(QStringLiteral("the push server closed the line during the opening handshake"));
        return;
    }
    // The connection ends only through finishWhenRead, after the data still waiting has been read.
    m_lineEnded = true;
    finishWhenRead();
}

// Acts only once the line has failed or ended. Unread data is read first while it has a listener,
// and finishWhenRead is called again when the turn runs dry.
void WebSocketConnection::finishWhenRead()
{
    if (m_phase == Phase::Refused || m_phase == Phase::Ended || (!m_lineError && !m_lineEnded))
        return;
    // What came before the line went is read first: the server's close may be among it.
    const bool unread = m_moreToRead || m_socket->bytesAvailable() > 0;
    if (!m_readDone && unread && isHeard()) {
        queueTurn();
        return;
    }
    const QPointer<WebSocketConnection> self(this);
    // The error is taken out once, so failed is emitted at most once for it, and only if the
    // connection is still open.
    if (const std::optional<QString> error = std::exchange(m_lineError, std::nullopt);
        error && m_phase == Phase::Open)
        Q_EMIT failed(*error);
    // An error without the end of the line waits for disconnected before ended is emitted.
    if (!self || !m_lineEnded)
        return;
    m_phase = Phase::Ended;
    m_grace->stop();
    Q_EMIT ended();
}

// Throws unless the connection is open and its socket connected; after the write, a backlog past
// the limit drops the connection.
void WebSocketConnection::send(const QString &text)
{
    if (m_phase != Phase::Open || m_socket->state() != QAbstractSocket::ConnectedState)
        throw std::runtime_error("the push connection is not open");
    write(kTextOpcode, text.toUtf8());
    dropIfUnread();
}

// Errors are reported, not thrown. Closing and Ended connections are left as they are.
void WebSocketConnection::close()
{
    try {
        if (m_phase == Phase::Open)
            startClosing(kNormalClosure, false);
    } catch (...) {
        reportError(
            QStringLiteral("WebSocket._WebSocketConnection.close"), std::current_exception());
    }
}

// None until the server sends a close frame; 1005 when its frame carried no code.
std::optional<int> WebSocketConnection::closeCode() const
{
    return m_closeCode;
}

} // namespace veyra
