#include "desktop/deep_link_service.h"
#include "desktop/windows_native.h"
#include "desktop/windows_toast.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/log_categories.h"

#include <QCoreApplication>
#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroIODevice>
#include <QDeadlineTimer>
#include <QPointer>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>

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
};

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

} // namespace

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

QCoro::Task<> WindowsToast::handleActivation(QStringList arguments)
{
    const std::optional<QString> link = activationUriFromArgs(arguments);
    if (!_bindServer()) {
        if (!link)
            co_return;
        WindowsNative::allowAnyForeground();
        if (co_await _forward(*link)) {
            log(QStringLiteral("[WindowsToast] 已把 %1 转交给运行中的实例，本进程退出").arg(*link));
            handOff().exitHandler();
            co_return;
        }
        log(QStringLiteral("[WindowsToast] 转交失败，降级为本进程自行处理"));
    }
    if (link) {
        log(QStringLiteral("[WindowsToast] 冷启动协议激活: %1").arg(*link));
        DeepLinkService::instance().handlePayload(*link);
    }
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
    QObject::connect(server, &QTcpServer::acceptError, server, [server](auto) {
        log(QStringLiteral("[WindowsToast] 监听错误: %1").arg(server->errorString()));
    });
    QObject::connect(server, &QTcpServer::newConnection, server, [server] {
        while (QTcpSocket *connection = server->nextPendingConnection())
            startDetached(_receive(connection), QStringLiteral("WindowsToast._receive"));
    });
    delete state.server;
    state.server = server;
    return server;
}

QCoro::Task<> WindowsToast::_receive(QTcpSocket *connection)
{
    // The connection belongs to the listening socket until it is read; it goes with it.
    const QPointer<QTcpSocket> socket(connection);
    try {
        const QDeadlineTimer deadline(kReceiveLimit);
        QByteArray bytes;
        for (;;) {
            bytes += socket->readAll();
            if (bytes.size() > kMaxReceivedBytes)
                throw std::runtime_error("the sender sent more than 64 KiB");
            if (socket->state() != QAbstractSocket::ConnectedState)
                break;
            if (deadline.hasExpired())
                throw std::runtime_error("the sender did not finish within 5 s");
            co_await qCoro(socket.data())
                .waitForReadyRead(std::chrono::milliseconds(deadline.remainingTime()));
            if (!socket)
                co_return;
        }
        socket->close();
        socket->deleteLater();
        const QString text = decodeStrictly(bytes).trimmed();
        const bool focused = WindowsNative::focusMainWindow();
        log(QStringLiteral("[WindowsToast] 收到转交: %1 focused=%2 %3")
                .arg(text, focused ? QStringLiteral("true") : QStringLiteral("false"),
                    WindowsNative::lastStatus()));
        DeepLinkService::instance().handlePayload(text);
    } catch (const std::exception &error) {
        log(QStringLiteral("[WindowsToast] 转交处理失败: %1").arg(QString::fromUtf8(error.what())));
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    }
}

QCoro::Task<bool> WindowsToast::_forward(QString link)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, handOff().port);
    if (!co_await qCoro(socket).waitForConnected(kForwardLimit)) {
        log(QStringLiteral("[WindowsToast] 连接既有实例失败: %1").arg(socket.errorString()));
        co_return false;
    }
    socket.write(link.toUtf8());
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState
        && !co_await qCoro(socket).waitForDisconnected(kForwardLimit)) {
        log(QStringLiteral("[WindowsToast] 连接既有实例失败: %1").arg(socket.errorString()));
        co_return false;
    }
    co_return true;
}

} // namespace veyra
