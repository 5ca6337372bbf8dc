#include "desktop/deep_link_service.h"
#include "desktop/windows_native.h"
#include "desktop/windows_toast.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "utils/private_temp.h"

#include <QCoreApplication>
#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroIODevice>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDevice>
#include <QPointer>
#include <QRandomGenerator>
#include <QSaveFile>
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
};

constexpr qsizetype kKeyBytes = 32;
// A listening socket that ran out of descriptors stops accepting; it tries again after this.
constexpr auto kAcceptRetry = std::chrono::milliseconds(250);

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
    QByteArray random(kKeyBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(random.data()), random.size() / sizeof(quint32));
    const QByteArray key = random.toHex();
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(key) != key.size() || !file.commit())
        throw std::runtime_error(
            "cannot write the hand-off key: " + file.errorString().toStdString());
    return key;
}

// Compares every byte, so the time taken tells a guessing sender nothing.
bool sameKey(const QByteArray &given, const QByteArray &key)
{
    if (given.size() != key.size())
        return false;
    int difference = 0;
    for (qsizetype i = 0; i < key.size(); ++i)
        difference |= given[i] ^ key[i];
    return difference == 0;
}

// The key line, the link line; a sender that closes after the link needs no line break there.
bool messageComplete(const QByteArray &bytes)
{
    const qsizetype keyEnd = bytes.indexOf('\n');
    return keyEnd >= 0 && bytes.indexOf('\n', keyEnd + 1) >= 0;
}

QString linkOfMessage(const QByteArray &bytes)
{
    const qsizetype keyEnd = bytes.indexOf('\n');
    if (keyEnd < 0 || !sameKey(bytes.left(keyEnd).trimmed(), userKey()))
        throw std::runtime_error("the sender did not present this user's hand-off key");
    const qsizetype linkEnd = bytes.indexOf('\n', keyEnd + 1);
    return decodeStrictly(bytes.mid(keyEnd + 1, linkEnd < 0 ? -1 : linkEnd - keyEnd - 1)).trimmed();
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
}

void WindowsToast::setExitHandler(std::function<void()> exitHandler)
{
    handOff().exitHandler = std::move(exitHandler);
}

QCoro::Task<bool> WindowsToast::handleActivation(QStringList arguments)
{
    const std::optional<QString> link = activationUriFromArgs(arguments);
    if (!_bindServer()) {
        if (!link)
            co_return true;
        WindowsNative::allowAnyForeground();
        if (co_await _forward(*link)) {
            log(QStringLiteral("[WindowsToast] 已把 %1 转交给运行中的实例，本进程退出").arg(*link));
            handOff().exitHandler();
            co_return false;
        }
        log(QStringLiteral("[WindowsToast] 转交失败，降级为本进程自行处理"));
    }
    if (link) {
        log(QStringLiteral("[WindowsToast] 冷启动协议激活: %1").arg(*link));
        DeepLinkService::instance().handlePayload(*link);
    }
    co_return true;
}

QTcpServer *WindowsToast::_bindServer()
{
    HandOffState &state = handOff();
    auto *server = new QTcpServer(QCoreApplication::instance());
    if (!server->listen(QHostAddress::LocalHost, state.port)) {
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
    } catch (const std::exception &) { }
    QObject::connect(server, &QTcpServer::acceptError, server, [server](auto) {
        log(QStringLiteral("[WindowsToast] 监听错误: %1").arg(server->errorString()));
        // Qt stops accepting after an error such as running out of descriptors.
        QTimer::singleShot(kAcceptRetry, server, [server] { server->resumeAccepting(); });
    });
    QObject::connect(server, &QTcpServer::newConnection, server, [server] {
        while (QTcpSocket *connection = server->nextPendingConnection()) {
            if (handOff().served >= kMaxServedConnections) {
                connection->abort();
                delete connection;
                continue;
            }
            startDetached(_receive(connection), QStringLiteral("WindowsToast._receive"));
        }
    });
    delete state.server;
    state.server = server;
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
        const QDeadlineTimer deadline(kReceiveLimit);
        QByteArray bytes;
        for (;;) {
            bytes += socket->readAll();
            if (bytes.size() > kMaxReceivedBytes + 2 * kKeyBytes + 1)
                throw std::runtime_error("the sender sent more than 64 KiB");
            if (messageComplete(bytes) || socket->state() != QAbstractSocket::ConnectedState)
                break;
            if (deadline.hasExpired())
                throw std::runtime_error("the sender did not finish within 5 s");
            co_await qCoro(socket.get())
                .waitForReadyRead(std::chrono::milliseconds(deadline.remainingTime()));
        }
        const QString text = linkOfMessage(bytes);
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

QCoro::Task<bool> WindowsToast::_forward(QString link)
{
    QTcpSocket socket;
    const QDeadlineTimer deadline(kForwardLimit);
    const auto remaining = [&] { return std::chrono::milliseconds(deadline.remainingTime()); };
    QString failure;
    try {
        const QByteArray message = userKey() + '\n' + link.toUtf8() + '\n';
        socket.connectToHost(QHostAddress::LocalHost, handOff().port);
        if (!co_await qCoro(socket).waitForConnected(remaining()))
            throw std::runtime_error(socket.errorString().toStdString());
        socket.write(message);
        QByteArray answer;
        while (!answer.startsWith(kAcknowledgment)) {
            answer += socket.read(kAcknowledgment.size() - answer.size());
            if (answer.startsWith(kAcknowledgment))
                break;
            if (socket.state() != QAbstractSocket::ConnectedState || deadline.hasExpired()
                || answer.size() >= kAcknowledgment.size())
                throw std::runtime_error("the running instance did not acknowledge the link");
            co_await qCoro(socket).waitForReadyRead(remaining());
        }
        socket.disconnectFromHost();
        co_return true;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    socket.abort();
    log(QStringLiteral("[WindowsToast] 连接既有实例失败: %1").arg(failure));
    co_return false;
}

} // namespace veyra
