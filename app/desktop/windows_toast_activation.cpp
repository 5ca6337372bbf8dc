#include "desktop/deep_link_service.h"
#include "desktop/peer_owner.h"
#include "desktop/profile_lock.h"
#include "desktop/windows_native.h"
#include "desktop/windows_toast.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/file_write.h"
#include "utils/log_categories.h"
#include "utils/private_temp.h"

#include <QCoreApplication>
#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroIODevice>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace veyra {

namespace {

constexpr quint16 kDefaultPort = 47631;

quint16 portFromEnvironment()
{
    bool ok = false;
    const uint port = qEnvironmentVariableIntValue("VEYRA_ACTIVATION_PORT", &ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : kDefaultPort;
}

struct HandOffState
{
    quint16 port = portFromEnvironment();
    // Open for the life of the process once bound.
    QPointer<QTcpServer> server;
    std::function<void()> exitHandler = [] { QCoreApplication::exit(0); };
    int served = 0;
    // Runs while the port is held by another program, until this process gets it.
    QPointer<QTimer> listenRetry;
    // Connections of other accounts closed unserved since the last line about them.
    int refused = 0;
    Clock *clock = &Clock::system();
};

constexpr qsizetype kKeyBytes = 32;
// A nonce line, or a nonce and a proof: hex, a blank, a line break.
constexpr qsizetype kNonceLineLimit = 2 * kKeyBytes + 2;
// Between tries of a start that finds the listener busy or the profile in use.
constexpr auto kRetryPause = std::chrono::milliseconds(100);
// A listening socket that ran out of descriptors stops accepting; it tries again after this.
constexpr auto kAcceptRetry = std::chrono::milliseconds(250);
// How long one connection of a start may wait for the running instance's answer before the start
// opens another: a connection left in the system's queue behind others is not waited on for the
// whole hand-off.
constexpr auto kAttemptLimit = std::chrono::seconds(3);

HandOffState &handOff()
{
    static HandOffState s;
    return s;
}

void log(const QString &line)
{
    debugLog(lcLinks(), line);
}

// Malformed UTF-8 is refused rather than replaced: a damaged link must not open something else.
QString decodeStrictly(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("the received text is not valid UTF-8");
    return text;
}

QByteArray freshNonce()
{
    QByteArray random(kKeyBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(random.data()), random.size() / sizeof(quint32));
    return random.toHex();
}

// Keys and nonces alike: 32 bytes in hex.
bool isKey(const QByteArray &text)
{
    return text.size() == 2 * kKeyBytes
        && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(uchar(c)); });
}

std::optional<QByteArray> readKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.read(4 * kKeyBytes).trimmed();
    if (!isKey(text))
        return std::nullopt;
    return text;
}

// This user's key: the one in the private folder, or a new one put there. Both sides read the
// file for every message, so a key that was removed and made anew still matches.
QByteArray userKey()
{
    const std::optional<QString> path = WindowsToast::handOffKeyFile();
    if (!path)
        throw std::runtime_error("no private folder for the hand-off key");
    if (std::optional<QByteArray> key = readKey(*path))
        return *key;
    // Whatever stands there instead (a damaged or unreadable file, a folder) is this user's, in
    // this user's private folder: it gives way, or no hand-off could ever be proven again.
    const QFileInfo existing(*path);
    if (existing.isDir() && !existing.isSymLink())
        QDir(*path).removeRecursively();
    else if (existing.exists() || existing.isSymLink())
        QFile::remove(*path);
    const QByteArray key = freshNonce();
    if (const std::optional<WriteFailure> failure
        = FileWrites::replace(*path, key, FileAccess::Private))
        throw std::runtime_error("cannot write the hand-off key: " + failure->error.toStdString());
    return key;
}

// Compares every byte, so the time taken tells a guessing peer nothing.
bool sameBytes(const QByteArray &given, const QByteArray &expected)
{
    if (given.size() != expected.size())
        return false;
    int difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= given[i] ^ expected[i];
    return difference == 0;
}

// Reads until `bytes` holds `lines` line breaks. Throws when the peer closes first, when more
// than `limit` bytes come, or past the deadline.
QCoro::Task<> readLines(QTcpSocket &socket, QByteArray &bytes, qsizetype lines, qsizetype limit,
    QDeadlineTimer deadline)
{
    for (;;) {
        bytes += socket.read(limit + 1 - bytes.size());
        if (bytes.size() > limit)
            throw std::runtime_error("the peer sent too much");
        if (bytes.count('\n') >= lines)
            co_return;
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            throw std::runtime_error("the peer closed the connection");
        if (deadline.hasExpired())
            throw std::runtime_error("the peer did not answer in time");
        co_await qCoro(socket).waitForReadyRead(
            std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime())));
    }
}

// The line at `index`, without its line break.
QByteArray lineOf(const QByteArray &bytes, int index)
{
    return bytes.split('\n').value(index);
}

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

std::optional<QString> WindowsToast::handOffKeyFile()
{
    const std::optional<QString> folder = privateTempFolder();
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/veyra_handoff.key");
}

std::optional<QString> WindowsToast::activationUriFromArgs(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        const QString trimmed = argument.trimmed();
        if (trimmed.startsWith(QLatin1String("veyra://")))
            return trimmed;
    }
    return std::nullopt;
}

quint16 WindowsToast::activationPort()
{
    return handOff().port;
}

void WindowsToast::setActivationPort(quint16 port)
{
    HandOffState &state = handOff();
    state.port = port;
    delete state.server;
    delete state.listenRetry;
}

void WindowsToast::setExitHandler(std::function<void()> exitHandler)
{
    handOff().exitHandler = std::move(exitHandler);
}

void WindowsToast::setHandOffClock(Clock &clock)
{
    handOff().clock = &clock;
}

QByteArray WindowsToast::handOffProof(const QByteArray &key, const QByteArray &role,
    const QByteArray &first, const QByteArray &second, const QByteArray &link)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    mac.addData(role + '\n' + first + '\n' + second + '\n' + link);
    return mac.result().toHex();
}

QCoro::Task<WindowsToast::ActivationOutcome> WindowsToast::handleActivation(
    QStringList arguments, std::function<void()> handingOver, std::function<void()> noAnswer)
{
    const std::optional<QString> link = activationUriFromArgs(arguments);
    // Another process runs on this profile: it gets the link, or without one the wish to be
    // shown; it may also end and leave the profile to this one.
    if (!ProfileLock::tryTake()) {
        log(QStringLiteral("[WindowsToast] 配置正被另一个进程使用: %1")
                .arg(ProfileLock::filePath()));
        if (handingOver)
            handingOver();
        WindowsNative::allowAnyForeground();
        // Named first: g++ 12 mishandles a task that is a temporary of the awaiting condition.
        QCoro::Task<bool> handing
            = _handOverWhileInUse(link.value_or(QString()), std::move(noAnswer));
        if (co_await std::move(handing)) {
            log(QStringLiteral("[WindowsToast] 已把 %1 转交给运行中的实例，本进程退出")
                    .arg(link.value_or(QString())));
            handOff().exitHandler();
            co_return ActivationOutcome::HandedOver;
        }
    }

    if (!_bindServer()) {
        // Whoever holds the port may leave; later starts and toast clicks need a listener.
        _retryListening();
        if (!link)
            co_return ActivationOutcome::Run;
        WindowsNative::allowAnyForeground();
        if (co_await _forward(*link, QDeadlineTimer(kForwardLimit))) {
            log(QStringLiteral("[WindowsToast] 已把 %1 转交给运行中的实例，本进程退出").arg(*link));
            handOff().exitHandler();
            co_return ActivationOutcome::HandedOver;
        }
        log(QStringLiteral("[WindowsToast] 转交失败，降级为本进程自行处理"));
    }
    if (link) {
        log(QStringLiteral("[WindowsToast] 冷启动协议激活: %1").arg(*link));
        DeepLinkService::instance().handlePayload(*link);
    }
    co_return ActivationOutcome::Run;
}

QCoro::Task<bool> WindowsToast::_handOverWhileInUse(QString link, std::function<void()> noAnswer)
{
    Clock &clock = *handOff().clock;
    const QDateTime tellAt = clock.now().addMSecs(
        std::chrono::duration_cast<std::chrono::milliseconds>(kProfileInUseLimit).count());
    bool told = false;
    do {
        // Until the user is told, a try may wait for its answer as long as is left until then;
        // afterwards, as long as the pause between tries.
        const QDeadlineTimer deadline(told
                ? std::chrono::milliseconds(kProfileInUseRetry)
                : std::chrono::milliseconds(qMax<qint64>(0, clock.now().msecsTo(tellAt))));
        QCoro::Task<bool> forwarding = _forward(link, deadline);
        if (co_await std::move(forwarding))
            co_return true;
        if (!told && clock.now() >= tellAt) {
            told = true;
            log(QStringLiteral("[WindowsToast] Veyra 已在运行，但没有接受转交"));
            // The link is still handed over if the instance answers while the user reads this,
            // and kept for this process if the instance ends meanwhile.
            if (noAnswer)
                noAnswer();
        }
        co_await clock.sleep(told ? std::chrono::milliseconds(kProfileInUseRetry) : kRetryPause);
    } while (!ProfileLock::tryTake());
    co_return false;
}

void WindowsToast::_retryListening()
{
    HandOffState &state = handOff();
    if (state.listenRetry || !QCoreApplication::instance())
        return;
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(kListenRetry);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        if (handOff().server || _bindServer(false)) {
            log(QStringLiteral("[WindowsToast] 已开始监听端口 %1").arg(handOff().port));
            timer->deleteLater();
        }
    });
    timer->start();
    state.listenRetry = timer;
}

QTcpServer *WindowsToast::_bindServer(bool logFailure)
{
    HandOffState &state = handOff();
    auto *server = new QTcpServer(QCoreApplication::instance());
    if (!server->listen(QHostAddress::LocalHost, state.port)) {
        if (logFailure)
            log(QStringLiteral("[WindowsToast] 端口 %1 已被占用: %2")
                    .arg(state.port)
                    .arg(server->errorString()));
        delete server;
        return nullptr;
    }
    // Made now, so that later starts find it rather than racing to make it. Without it every
    // message is refused, and each refusal says why.
    try {
        (void)userKey();
    } catch (const std::exception &error) {
        log(QStringLiteral("[WindowsToast] 转交密钥不可用: %1")
                .arg(QString::fromUtf8(error.what())));
    }
    QObject::connect(server, &QTcpServer::acceptError, server, [server](auto) {
        log(QStringLiteral("[WindowsToast] 监听错误: %1").arg(server->errorString()));
        // Qt stops accepting after an error such as running out of descriptors.
        QTimer::singleShot(kAcceptRetry, server, [server] { server->resumeAccepting(); });
    });
    QObject::connect(server, &QTcpServer::newConnection, server, [server] {
        HandOffState &s = handOff();
        while (QTcpSocket *connection = server->nextPendingConnection()) {
            // Another account can open connections as fast as they are closed; none of them
            // takes a slot, so this user's starts always find one.
            const bool foreign = loopbackPeerOwner(*connection) == PeerOwner::OtherUser;
            if (foreign || s.served >= kMaxServedConnections) {
                // The first refusal is said at once, the rest in one line a while later.
                if (foreign && s.refused++ == 0) {
                    log(QStringLiteral("[WindowsToast] 拒绝其他用户的连接"));
                    QTimer::singleShot(kRefusedReport, server, [] {
                        log(QStringLiteral("[WindowsToast] 已拒绝其他用户的连接: %1")
                                .arg(std::exchange(handOff().refused, 0)));
                    });
                }
                connection->abort();
                delete connection;
                continue;
            }
            startDetached(_receive(connection), QStringLiteral("WindowsToast._receive"));
        }
    });
    delete state.server;
    state.server = server;
    if (state.listenRetry)
        state.listenRetry->deleteLater();
    return server;
}

QCoro::Task<> WindowsToast::_receive(QTcpSocket *connection)
{
    // The task owns the connection, so nothing else can delete it while a wait is on it.
    connection->setParent(nullptr);
    const std::unique_ptr<QTcpSocket, DeleteLater> socket(connection);
    ++handOff().served;
    const auto release = qScopeGuard([] { --handOff().served; });
    try {
        // The whole exchange, not each read: a sender that trickles bytes holds its slot no
        // longer than a silent one.
        const QDeadlineTimer deadline(kHandshakeLimit);
        QByteArray bytes;
        co_await readLines(*socket, bytes, 1, kNonceLineLimit, deadline);
        const QByteArray senderNonce = lineOf(bytes, 0).trimmed();
        if (!isKey(senderNonce))
            throw std::runtime_error("the sender did not open a hand-off");
        const QByteArray key = userKey();
        const QByteArray nonce = freshNonce();
        socket->write(nonce + ' ' + handOffProof(key, kReceiverRole, senderNonce, nonce) + '\n');
        co_await readLines(
            *socket, bytes, 3, kNonceLineLimit + kNonceLineLimit + kMaxReceivedBytes + 1, deadline);
        const QByteArray link = lineOf(bytes, 2);
        if (!sameBytes(lineOf(bytes, 1).trimmed(),
                handOffProof(key, kSenderRole, nonce, senderNonce, link)))
            throw std::runtime_error("the sender did not prove this user's hand-off key");
        const QString text = decodeStrictly(link).trimmed();
        socket->write(kAcknowledgment);
        socket->flush();
        socket->disconnectFromHost();
        const bool focused = WindowsNative::focusMainWindow();
        log(QStringLiteral("[WindowsToast] 收到转交: %1 focused=%2 %3")
                .arg(text, focused ? QStringLiteral("true") : QStringLiteral("false"),
                    WindowsNative::lastStatus()));
        DeepLinkService::instance().handlePayload(text);
    } catch (const std::exception &error) {
        log(QStringLiteral("[WindowsToast] 转交处理失败: %1").arg(QString::fromUtf8(error.what())));
        socket->abort();
    }
}

QCoro::Task<bool> WindowsToast::_forward(QString link, QDeadlineTimer deadline)
{
    QString failure;
    try {
        const QByteArray linkBytes = link.toUtf8();
        if (linkBytes.contains('\n'))
            throw std::runtime_error("the link holds a line break");
        const QByteArray key = userKey();
        for (;;) {
            const QDeadlineTimer attempt
                = std::min(deadline, QDeadlineTimer(std::chrono::milliseconds(kAttemptLimit)));
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, handOff().port);
            // Waits for the state rather than for the connection: a refusal, which a port that
            // nobody listens on gives at once, ends the wait too.
            while (!attempt.hasExpired() && socket.state() != QAbstractSocket::ConnectedState
                && socket.state() != QAbstractSocket::UnconnectedState) {
                co_await qCoro(&socket, &QAbstractSocket::stateChanged,
                    std::chrono::milliseconds(qMax<qint64>(1, attempt.remainingTime())));
            }
            if (socket.state() != QAbstractSocket::ConnectedState)
                throw std::runtime_error(socket.errorString().toStdString());
            const QByteArray nonce = freshNonce();
            socket.write(nonce + '\n');
            QByteArray answer;
            bool busy = false;
            try {
                co_await readLines(socket, answer, 1, kNonceLineLimit * 2, attempt);
            } catch (const std::exception &) {
                // A listener busy with other senders closes at once, before a word, and one
                // whose queue holds many others may not reach this connection in time: try again.
                busy = answer.isEmpty() && !deadline.hasExpired()
                    && (socket.state() != QAbstractSocket::ConnectedState || attempt.hasExpired());
                if (!busy)
                    throw;
            }
            if (busy) {
                co_await QCoro::sleepFor(kRetryPause);
                continue;
            }
            // Nothing about the link leaves this process before the listener has shown that it
            // knows the key.
            const QList<QByteArray> parts = lineOf(answer, 0).trimmed().split(' ');
            if (parts.size() != 2 || !isKey(parts[0])
                || !sameBytes(parts[1], handOffProof(key, kReceiverRole, nonce, parts[0])))
                throw std::runtime_error("the listener did not prove this user's hand-off key");
            socket.write(handOffProof(key, kSenderRole, parts[0], nonce, linkBytes) + '\n'
                + linkBytes + '\n');
            QByteArray acknowledgment;
            try {
                co_await readLines(socket, acknowledgment, 1, kAcknowledgment.size(), deadline);
            } catch (const std::exception &) {
                throw std::runtime_error("the running instance did not acknowledge the link");
            }
            if (acknowledgment != kAcknowledgment)
                throw std::runtime_error("the running instance did not acknowledge the link");
            socket.disconnectFromHost();
            co_return true;
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    log(QStringLiteral("[WindowsToast] 连接既有实例失败: %1").arg(failure));
    co_return false;
}

} // namespace veyra
