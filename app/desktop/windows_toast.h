#pragma once

#include "utils/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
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
    // Script runs go one at a time. Of the toasts waiting, only the newest per launch link is
    // kept, and at most this many: beyond it the oldest waiting one is dropped.
    static constexpr qsizetype kMaxWaitingRuns = 10;

    // What a start does after the hand-off.
    enum class ActivationOutcome
    {
        // This process holds the profile and runs; its link, if any, is kept for the main screen.
        Run,
        // The running instance took the link; this process ends.
        HandedOver,
    };

    // The single-instance hand-off. Takes the profile lock, takes the activation link from the
    // arguments, listens on the loopback port for links from later starts, or hands the link to
    // the instance that holds the port and ends this process. A start that finds the profile in
    // use hands over its link, or nothing but the wish to be shown, and never runs beside it: it
    // keeps trying until the running one takes the hand-off or leaves the profile, which this
    // start then takes and runs on. `handingOver` is called at once when the profile is found in
    // use, before the hand-off, which may wait long for an answer, begins; `noAnswer` when nothing
    // has taken it within kProfileInUseLimit. Started once at start-up.
    static QCoro::Task<ActivationOutcome> handleActivation(QStringList arguments,
        std::function<void()> handingOver = {}, std::function<void()> noAnswer = {});
    static std::optional<QString> activationUriFromArgs(const QStringList &arguments);

    // 47631 unless the environment names another in VEYRA_ACTIVATION_PORT (tests, parallel
    // profiles). Changing it closes a listening socket of this process.
    static quint16 activationPort();
    static void setActivationPort(quint16 port);
    // How a process that handed its link over ends; QCoreApplication::exit(0) unless tests
    // hand in another.
    static void setExitHandler(std::function<void()> exitHandler);
    // Which clock paces a start that finds the profile in use; the system's unless tests hand in
    // a fake.
    static void setHandOffClock(Clock &clock);

    // Any local process, of any user, may listen on the port or connect to it, so each side
    // proves that it knows this user's hand-off key (a random value kept in the user's private
    // folder) before the other acts, and the key itself never travels. One connection:
    //   sender:   its nonce, a line
    //   receiver: its own nonce, a blank and its proof over both nonces, a line
    //   sender:   its proof over both nonces and the link, a line; then the link, a line
    //   receiver: kAcknowledgment
    // Nonces are 32 random bytes and proofs HMAC-SHA256 under the key, both in lower-case hex.
    static std::optional<QString> handOffKeyFile();
    static inline const QByteArray kAcknowledgment = QByteArrayLiteral("OK\n");
    // A proof is computed over the role, the two nonces and the link, each followed by a line
    // break but the last: the receiver's over the sender's nonce, then its own, and an empty
    // link; the sender's over the receiver's nonce, then its own, and the link's bytes.
    static inline const QByteArray kReceiverRole = QByteArrayLiteral("veyra hand-off receiver");
    static inline const QByteArray kSenderRole = QByteArrayLiteral("veyra hand-off sender");
    static QByteArray handOffProof(const QByteArray &key, const QByteArray &role,
        const QByteArray &first, const QByteArray &second, const QByteArray &link = {});

    static constexpr qsizetype kMaxReceivedBytes = 64 * 1024;
    // A sender that has not finished its part by then is cut off, so no local process holds a
    // slot for longer.
    static constexpr auto kHandshakeLimit = std::chrono::seconds(1);
    // Generous: on a loaded machine either process may wait seconds for the processor, and a
    // start that gives up too early opens its link itself. Busy slots are tried again within it.
    static constexpr auto kForwardLimit = std::chrono::seconds(10);
    // How long a start that finds the profile in use keeps trying to hand over before it tells
    // the user; it goes on trying at this pace while the message is up, and takes the profile
    // whenever it comes free. Longer than the running instance's pace of trying for a port that
    // another program held at its start.
    static constexpr auto kProfileInUseLimit = std::chrono::seconds(15);
    static constexpr auto kProfileInUseRetry = std::chrono::seconds(2);
    static constexpr auto kListenRetry = std::chrono::seconds(2);
    // Connections of other accounts refused meanwhile are reported at most this often.
    static constexpr auto kRefusedReport = std::chrono::seconds(10);
    // Senders of this user served at once; further connections, and every connection of another
    // account, are closed as soon as they are accepted, so local processes cannot use up this
    // process's descriptors nor keep this user's starts out.
    static constexpr int kMaxServedConnections = 4;

private:
    static QTcpServer *_bindServer(bool logFailure = true);
    static void _retryListening();
    // True once the running instance took the link; false once the profile came free and this
    // process holds it.
    static QCoro::Task<bool> _handOverWhileInUse(QString link, std::function<void()> noAnswer);
    static QCoro::Task<bool> _forward(QString link, QDeadlineTimer deadline);
    static QCoro::Task<> _receive(QTcpSocket *connection);

    // Queues one script run and answers its outcome; a toast that a newer one with the same launch
    // link replaced while it waited, or that the bound pushed out, answers false unshown.
    static QCoro::Task<bool> _runScript(QProcessEnvironment environment);
    static QCoro::Task<> _runWaiting();
    static QCoro::Task<bool> _runOnce(QProcessEnvironment environment);
    // Writes the script unless the file on disk already holds exactly its text; throws when it
    // cannot be written.
    static QString _scriptFile();
    static QProcessEnvironment _baseEnv();
};

} // namespace veyra
