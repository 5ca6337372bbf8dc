#pragma once

#include "utils/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace veyra {

// Windows toasts and the per-user registration that clicking one needs (application identity,
// the "veyra" URL protocol, the Start-menu shortcut), all done by one PowerShell script that is
// run as a hidden child process. User texts reach the script only through its environment.
// Static, UI thread only; no operation ever throws.
class WindowsToast
{
public:
    WindowsToast() = delete;

    // Runs the script in setup mode unless a setup run has succeeded in this process already.
    static QCoro::Task<bool> ensureSetup();
    // Shows one toast; true when the script ended with exit code 0. While no setup run has
    // succeeded, runs setup first and shows the toast whatever setup answered.
    static QCoro::Task<bool> show(QString title, QString body, QString launch);
    // Outcome of the latest script run.
    static QString lastResult();

    // Which program stands for PowerShell and which clock times its 25 s limit; forgets earlier
    // setup runs. PowerShell on Windows and the stand-in beside this program elsewhere, unless
    // tests hand in a fake.
    static void useShell(QString program, Clock &clock);

    static constexpr auto kRunLimit = std::chrono::seconds(25);

    // The single-instance hand-off. Takes the activation link from the arguments, listens on the
    // loopback port for links from later starts, or hands the link to the instance that holds the
    // port and ends this process. Started once at start-up; answers false when this process
    // handed its link over and ends, so that nothing more is built.
    static QCoro::Task<bool> handleActivation(QStringList arguments);
    static std::optional<QString> activationUriFromArgs(const QStringList &arguments);

    // 47631 unless the environment names another in VEYRA_ACTIVATION_PORT (tests, parallel
    // profiles). Changing it closes a listening socket of this process.
    static quint16 activationPort();
    static void setActivationPort(quint16 port);
    // How a process that handed its link over ends; QCoreApplication::exit(0) unless tests
    // hand in another.
    static void setExitHandler(std::function<void()> exitHandler);

    // Any local process may connect to the port, so a message counts only when its first line is
    // this user's hand-off key, a random value kept in the user's private folder; the link follows
    // on the second line. The receiver answers kAcknowledgment for a link it takes, and a start
    // that gets no answer opens its link itself.
    static std::optional<QString> handOffKeyFile();
    static inline const QByteArray kAcknowledgment = QByteArrayLiteral("OK\n");

    static constexpr qsizetype kMaxReceivedBytes = 64 * 1024;
    static constexpr auto kReceiveLimit = std::chrono::seconds(5);
    // Generous: on a loaded machine either process may wait seconds for the processor, and a
    // start that gives up too early opens a second window.
    static constexpr auto kForwardLimit = std::chrono::seconds(10);
    // Senders served at once; further connections are closed as soon as they are accepted, so
    // local processes cannot use up this process's descriptors.
    static constexpr int kMaxServedConnections = 4;

private:
    static QTcpServer *_bindServer();
    static QCoro::Task<bool> _forward(QString link);
    static QCoro::Task<> _receive(QTcpSocket *connection);

    static QCoro::Task<bool> _runScript(QProcessEnvironment environment);
    // Writes the script unless the file on disk already holds exactly its text; throws when it
    // cannot be written.
    static QString _scriptFile();
    static QProcessEnvironment _baseEnv();
};

} // namespace veyra
