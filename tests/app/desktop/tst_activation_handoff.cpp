#include "desktop/deep_link_service.h"
#include "desktop/profile_lock.h"
#include "desktop/windows_toast.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/settle.h"
#include "support/suite.h"
#include "support/tiny_disk.h"
#include "utils/debug_log.h"
#include "utils/file_write.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace veyra;

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

bool anyLineStartsWith(const QStringList &lines, const QString &start)
{
    return std::any_of(
        lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(start); });
}

} // namespace

class TestActivationHandOff : public QObject
{
    Q_OBJECT

private:
    QStringList m_delivered;
    int m_exits = 0;

    using Outcome = WindowsToast::ActivationOutcome;

    // The key both sides prove; the listening instance makes it.
    static QByteArray key()
    {
        QFile file(*WindowsToast::handOffKeyFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll().trimmed();
    }

    static QByteArray nonce(char fill) { return QByteArray(64, fill); }

    static void writeKeyFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Reads what the peer sends until it has sent a line break or closed the connection.
    static QByteArray readLine(QTcpSocket &socket)
    {
        QByteArray line;
        test::waitUntil([&] {
            line += socket.readAll();
            return line.contains('\n') || socket.state() == QAbstractSocket::UnconnectedState;
        });
        return line + socket.readAll();
    }

    // One hand-off as a later start makes it, with the key and the nonce given, and with what
    // to send as the sender's part when it is given (else the proof over the link, then the
    // link). Answers what came back after the sender's part, once the instance has closed.
    struct Exchange
    {
        QByteArray receiverLine; // the receiver's nonce and proof
        QByteArray answer;
        QByteArray senderPart;
    };
    static Exchange exchange(const QByteArray &link, const QByteArray &withKey = key(),
        const QByteArray &senderNonce = nonce('a'), const QByteArray &senderPart = {})
    {
        Exchange result;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, WindowsToast::activationPort());
        if (!socket.waitForConnected(30000))
            return result;
        socket.write(senderNonce + '\n');
        result.receiverLine = readLine(socket);
        const QByteArray receiverNonce = result.receiverLine.left(64);
        result.senderPart = !senderPart.isNull()
            ? senderPart
            : WindowsToast::handOffProof(
                  withKey, WindowsToast::kSenderRole, receiverNonce, senderNonce, link)
                + '\n' + link + '\n';
        socket.write(result.senderPart);
        socket.waitForBytesWritten(30000);
        test::waitUntil([&] {
            result.answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
        result.answer += socket.readAll();
        return result;
    }
    static QByteArray send(const QByteArray &link) { return exchange(link).answer; }

    // Tries again while the instance is still busy with earlier senders.
    static bool sendUntilTaken(const QByteArray &link)
    {
        const QDeadlineTimer deadline(std::chrono::seconds(20));
        while (!deadline.hasExpired()) {
            if (send(link) == WindowsToast::kAcknowledgment)
                return true;
        }
        return false;
    }

    QTemporaryDir m_temp;
    // Paces a start that finds the profile in use, where a test hands it in.
    test::FakeClock m_clock;

private Q_SLOTS:
    void initTestCase()
    {
        // The key is kept in the private folder below the runtime folder: this test's own.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_temp.path()));
        ProfileLock::useFolder(m_temp.filePath(QStringLiteral("profile")));
    }

    void init()
    {
        m_delivered.clear();
        m_exits = 0;
        DeepLinkService::instance().reset();
        DeepLinkService::instance().attach(
            [this](const DeepLinkTarget &target) { m_delivered << deepLinkTargetText(target); });
        WindowsToast::setActivationPort(freePort());
        WindowsToast::setExitHandler([this] { ++m_exits; });
        WindowsToast::setHandOffClock(Clock::system());
    }

    void linkAmongTheArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link");
        QTest::newRow("protocol command")
            << QStringList { "--deeplink", "veyra://chat/1" } << "veyra://chat/1";
        QTest::newRow("trimmed") << QStringList { "  veyra://tab/me \n" } << "veyra://tab/me";
        QTest::newRow("first of two")
            << QStringList { "veyra://chat/1", "veyra://chat/2" } << "veyra://chat/1";
        QTest::newRow("capital scheme") << QStringList { "VEYRA://chat/1" } << "";
        QTest::newRow("none") << QStringList { "--deeplink" } << "";
    }

    void linkAmongTheArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        QCOMPARE(WindowsToast::activationUriFromArgs(arguments).value_or(QString()), link);
    }

    void coldStartKeepsItsOwnLinkAndListens()
    {
        DebugLogCapture log;
        QCOMPARE(test::await(WindowsToast::handleActivation({ "--deeplink", "veyra://chat/42" })),
            Outcome::Run);
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(42)" });
        QVERIFY(log.lines().contains("[WindowsToast] 冷启动协议激活: veyra://chat/42"));

        // The instance proves the key first: its nonce and its proof over both nonces.
        const Exchange handedOver = exchange(" veyra://conversation/Ab ");
        const QList<QByteArray> parts = handedOver.receiverLine.trimmed().split(' ');
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[1],
            WindowsToast::handOffProof(key(), "veyra hand-off receiver", nonce('a'), parts[0]));
        QCOMPARE(handedOver.answer, QByteArray("OK\n"));
        QCOMPARE(m_delivered.last(), QStringLiteral("ChatDeepLink(Ab)"));
        QVERIFY(anyLineStartsWith(
            log.lines(), "[WindowsToast] 收到转交: veyra://conversation/Ab focused="));
        QCOMPARE(m_exits, 0);
    }

    void receivedTextsThatAreRefused()
    {
        QCOMPARE(test::await(WindowsToast::handleActivation({})), Outcome::Run);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther;
        QVERIFY(!(QFile::permissions(*WindowsToast::handOffKeyFile()) & others));
        DebugLogCapture log;
        const auto failed = [&](const char *why) {
            return log.lines().contains(QStringLiteral("[WindowsToast] 转交处理失败: ") + why);
        };
        QCOMPARE(send(QByteArray("veyra://chat/\xff\xfe", 15)), QByteArray());
        QVERIFY(failed("the received text is not valid UTF-8"));
        QCOMPARE(send(QByteArray(WindowsToast::kMaxReceivedBytes + 64, 'a')), QByteArray());
        QVERIFY(failed("the peer sent too much"));

        // Another process without this user's key neither raises the window nor sends links.
        QCOMPARE(exchange("veyra://chat/1", QByteArray(64, '0')).answer, QByteArray());
        QVERIFY(failed("the sender did not prove this user's hand-off key"));
        // An answer seen once is worth nothing on another connection: the receiver's nonce is new.
        const Exchange seen = exchange("veyra://chat/2");
        QCOMPARE(seen.answer, QByteArray("OK\n"));
        const Exchange replayed = exchange("veyra://chat/2", key(), nonce('a'), seen.senderPart);
        QVERIFY(replayed.receiverLine != seen.receiverLine);
        QCOMPARE(replayed.answer, QByteArray());
        QCOMPARE(
            log.lines().count(QStringLiteral(
                "[WindowsToast] 转交处理失败: the sender did not prove this user's hand-off key")),
            2);
        // As senders did before: the link alone, or the key in clear before it.
        QTcpSocket bare;
        bare.connectToHost(QHostAddress::LocalHost, WindowsToast::activationPort());
        QVERIFY(bare.waitForConnected(30000));
        bare.write("veyra://chat/3\n");
        QCOMPARE(readLine(bare), QByteArray());
        QVERIFY(failed("the sender did not open a hand-off"));
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(2)" });
        QCOMPARE(log.lines().filter(QStringLiteral("[WindowsToast] 收到转交")).size(), 1);
    }

    // A connection that has not finished its part within a second loses its slot, whether it
    // says nothing or trickles.
    void unprovenSendersAreCutOffAfterASecond()
    {
        QCOMPARE(test::await(WindowsToast::handleActivation({})), Outcome::Run);
        DebugLogCapture log;
        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, WindowsToast::activationPort());
        QTcpSocket halfway;
        halfway.connectToHost(QHostAddress::LocalHost, WindowsToast::activationPort());
        QVERIFY(silent.waitForConnected(30000) && halfway.waitForConnected(30000));
        halfway.write(nonce('b') + '\n');
        QVERIFY(!readLine(halfway).isEmpty());
        // The cut-off is the handshake limit's, as the log says, not a test's bound: the wait
        // below only ends a run in which it never came.
        QVERIFY(test::waitUntil(
            [&] {
                return silent.state() == QAbstractSocket::UnconnectedState
                    && halfway.state() == QAbstractSocket::UnconnectedState;
            },
            std::chrono::seconds(60)));
        QCOMPARE(log.lines().count(QStringLiteral(
                     "[WindowsToast] 转交处理失败: the peer did not answer in time")),
            2);
        QVERIFY(m_delivered.isEmpty());
    }

    void onlyAFewSendersAreServedAtOnce()
    {
        test::await(WindowsToast::handleActivation({}));
        DebugLogCapture log;
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 3 * WindowsToast::kMaxServedConnections; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, WindowsToast::activationPort());
        }
        const auto closedCount = [&] {
            return std::count_if(idle.begin(), idle.end(), [](const auto &socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        };
        // The ones beyond the few served are closed at once, the served ones after the handshake
        // limit.
        QTRY_COMPARE(closedCount(), 2 * WindowsToast::kMaxServedConnections);
        QCOMPARE(send("veyra://chat/crowded"), QByteArray());
        QTRY_COMPARE(closedCount(), 3 * WindowsToast::kMaxServedConnections);
        QCOMPARE(send("veyra://chat/free"), QByteArray("OK\n"));
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(free)" });
    }

    void runningOutOfDescriptorsIsSurvived()
    {
        test::await(WindowsToast::handleActivation({}));
        DebugLogCapture log;
        rlimit original {};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &original), 0);
        rlimit lowered = original;
        lowered.rlim_cur = rlim_t(openDescriptors() + 40);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        // More senders than descriptors: the last ones cannot even be made, and the listening
        // socket cannot accept.
        for (int i = 0; i < 60; ++i) {
            crowd.push_back(std::make_unique<QTcpSocket>());
            crowd.back()->connectToHost(QHostAddress::LocalHost, WindowsToast::activationPort());
        }
        QTRY_VERIFY(anyLineStartsWith(log.lines(), "[WindowsToast] 监听错误: "));
        crowd.clear();
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &original), 0);

        // Served once the others are gone.
        QVERIFY(sendUntilTaken("veyra://chat/after"));
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(after)" });
    }

    void aLaterStartHandsItsLinkOverAndEnds()
    {
        test::await(WindowsToast::handleActivation({}));
        DebugLogCapture log;
        // The port is held (here by this very process), so this start forwards.
        QCOMPARE(test::await(WindowsToast::handleActivation({ "--deeplink", "veyra://msgcenter" })),
            Outcome::HandedOver);
        QCOMPARE(m_exits, 1);
        QVERIFY(log.lines().contains(
            "[WindowsToast] 已把 veyra://msgcenter 转交给运行中的实例，本进程退出"));
        QTRY_COMPARE(m_delivered, QStringList { "MessageCenterDeepLink()" });
    }

    // Whoever holds the port without the key learns nothing: neither the key nor the link, and
    // the start opens its link itself rather than ending as if it had handed it over.
    void aListenerWithoutTheKeyLearnsNothing()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, WindowsToast::activationPort()));
        QByteArray taken;
        connect(&holder, &QTcpServer::newConnection, &holder, [&] {
            QTcpSocket *connection = holder.nextPendingConnection();
            connect(connection, &QTcpSocket::readyRead, connection, [&, connection] {
                taken += connection->readAll();
                // As if it had the key: a nonce and a proof made up.
                if (taken.endsWith('\n'))
                    connection->write(nonce('c') + ' ' + nonce('d') + '\n');
            });
        });

        DebugLogCapture log;
        QCOMPARE(test::await(WindowsToast::handleActivation({ "veyra://chat/8" })), Outcome::Run);
        QCOMPARE(m_exits, 0);
        QCOMPARE(taken.size(), 65);
        QVERIFY(!taken.contains(key()));
        QVERIFY(!taken.contains("veyra"));
        QVERIFY(log.lines().contains("[WindowsToast] 连接既有实例失败: the listener did not prove "
                                     "this user's hand-off key"));
        QVERIFY(log.lines().contains("[WindowsToast] 冷启动协议激活: veyra://chat/8"));
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(8)" });
    }

    void aPortHeldByAnotherProgramThatDoesNotAnswer()
    {
        // Bound but never listening: connections are refused.
        QTcpSocket holder;
        QVERIFY(holder.bind(QHostAddress::LocalHost, WindowsToast::activationPort()));

        DebugLogCapture log;
        QCOMPARE(test::await(WindowsToast::handleActivation({ "veyra://chat/7" })), Outcome::Run);
        QCOMPARE(m_exits, 0);
        QVERIFY(anyLineStartsWith(log.lines(), "[WindowsToast] 端口 "));
        QVERIFY(anyLineStartsWith(log.lines(), "[WindowsToast] 连接既有实例失败: "));
        QVERIFY(log.lines().contains("[WindowsToast] 转交失败，降级为本进程自行处理"));
        QVERIFY(log.lines().contains("[WindowsToast] 冷启动协议激活: veyra://chat/7"));
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(7)" });

        // Without a link a second instance just runs on, saying nothing more.
        log.clear();
        QCOMPARE(test::await(WindowsToast::handleActivation({})), Outcome::Run);
        QCOMPARE(log.lines().size(), 1);
    }

    // Another process floods the port with connections that say nothing; a start of this user
    // still gets through, within the limit that frees a slot.
    void aKeyedStartGetsThroughAFlood()
    {
        QCOMPARE(test::await(WindowsToast::handleActivation({})), Outcome::Run);
        QProcess flood;
        flood.start(QStringLiteral("bash"),
            { QStringLiteral("-c"),
                QStringLiteral("for i in $(seq 50); do exec {fd}<>/dev/tcp/127.0.0.1/%1 || exit 1; "
                               "done; echo ready; exec sleep 600")
                    .arg(WindowsToast::activationPort()) });
        QByteArray floodOutput;
        QVERIFY(test::waitUntil([&] {
            floodOutput += flood.readAllStandardOutput();
            return floodOutput.contains("ready");
        }));

        ProfileLock::useFolder(m_temp.filePath(QStringLiteral("busy-profile")));
        // Handed over, not given up at the forwarding limit: a slot came free within it.
        QCOMPARE(test::await(WindowsToast::handleActivation({ "veyra://chat/through" }),
                     std::chrono::seconds(60)),
            Outcome::HandedOver);
        QTRY_COMPARE(m_delivered, QStringList { "ChatDeepLink(through)" });
        flood.kill();
        flood.waitForFinished();
        ProfileLock::useFolder(m_temp.filePath(QStringLiteral("profile")));
    }

    // Another process holds the profile: a start hands over to it, and without a link asks it to
    // show itself. The user is told at once that it hands over.
    void aProfileInUseIsAskedToShowItself()
    {
        QCOMPARE(test::await(WindowsToast::handleActivation({})), Outcome::Run);
        const QString folder = m_temp.filePath(QStringLiteral("other-profile"));
        QDir().mkpath(folder);
        ProfileLock::useFolder(folder);
        QLockFile other(ProfileLock::filePath());
        QVERIFY(other.tryLock(0));
        DebugLogCapture log;

        // The lines logged by the time the user is told.
        QList<QStringList> toldAt;
        const auto handingOver = [&] { toldAt.append(log.lines()); };
        QCOMPARE(test::await(WindowsToast::handleActivation({}, handingOver)), Outcome::HandedOver);
        QVERIFY(log.lines().contains(
            "[WindowsToast] 配置正被另一个进程使用: " + ProfileLock::filePath()));
        QTRY_VERIFY(anyLineStartsWith(log.lines(), "[WindowsToast] 收到转交:  focused="));
        QCOMPARE(toldAt.size(), 1);
        QVERIFY(!anyLineStartsWith(toldAt.first(), "[WindowsToast] 已把"));
        QCOMPARE(m_exits, 1);
        ProfileLock::useFolder(m_temp.filePath(QStringLiteral("profile")));
    }

    // Nothing takes the hand-off: after 15 s the user is told, and the start keeps its link and
    // goes on until the running one takes the link, or leaves the profile, which the start then
    // takes and runs on with its link, however long after.
    void aStartToldThatNobodyAnswered_data()
    {
        QTest::addColumn<bool>("profileFrees");
        QTest::newRow("the running one answers at last") << false;
        QTest::newRow("the running one ends") << true;
    }

    void aStartToldThatNobodyAnswered()
    {
        QFETCH(bool, profileFrees);
        WindowsToast::setHandOffClock(m_clock);
        const QString folder = m_temp.filePath(QStringLiteral("held-profile"));
        QVERIFY(QDir().mkpath(folder));
        ProfileLock::useFolder(folder);
        QLockFile running(ProfileLock::filePath());
        QVERIFY(running.tryLock(0));
        DebugLogCapture log;

        int handingOver = 0;
        int told = 0;
        QDateTime toldAt;
        QStringList linesWhenTold;
        const QDateTime started = m_clock.now();
        // Nobody listens on the port.
        QCoro::Task<Outcome> start = WindowsToast::handleActivation(
            { "veyra://chat/9" }, [&] { ++handingOver; },
            [&] {
                ++told;
                toldAt = m_clock.now();
                linesWhenTold = log.lines();
            });
        QCOMPARE(handingOver, 1);
        // Time passes only while the start waits between its tries (its one timer), however long
        // a try takes on this machine.
        const auto passWhileWaiting = [this](std::chrono::milliseconds step) {
            if (m_clock.activeTimers() > 0)
                m_clock.advance(step);
        };
        QVERIFY(test::waitUntil([&] {
            passWhileWaiting(std::chrono::milliseconds(100));
            return told > 0;
        }));
        QVERIFY2(started.msecsTo(toldAt) >= 15000 && started.msecsTo(toldAt) < 16000,
            qPrintable(QString::number(started.msecsTo(toldAt))));
        QVERIFY(linesWhenTold.contains("[WindowsToast] Veyra 已在运行，但没有接受转交"));
        QVERIFY(!anyLineStartsWith(log.lines(), "[WindowsToast] 冷启动协议激活"));

        if (profileFrees) {
            running.unlock();
        } else {
            // This process turns into the running one: it listens, and the start's profile stays
            // held.
            ProfileLock::useFolder(m_temp.filePath(QStringLiteral("profile")));
            QCOMPARE(test::await(WindowsToast::handleActivation({})), Outcome::Run);
            ProfileLock::useFolder(folder);
        }
        // Minutes after the start was told: the tries went on at their pace.
        QCOMPARE(m_clock.activeTimers(), 1);
        m_clock.advance(std::chrono::minutes(3));
        QTimer pace;
        connect(&pace, &QTimer::timeout, this, [&] { passWhileWaiting(std::chrono::seconds(2)); });
        pace.start(5);
        const Outcome outcome = test::await(std::move(start));
        pace.stop();
        QCOMPARE(told, 1);
        QTRY_COMPARE(m_delivered, QStringList { "ChatDeepLink(9)" });
        if (profileFrees) {
            QCOMPARE(outcome, Outcome::Run);
            QCOMPARE(m_exits, 0);
            QVERIFY(log.lines().contains("[WindowsToast] 冷启动协议激活: veyra://chat/9"));
            // It holds the profile now: another start is the later one.
            QLockFile later(ProfileLock::filePath());
            QVERIFY(!later.tryLock(0));
        } else {
            QCOMPARE(outcome, Outcome::HandedOver);
            QCOMPARE(m_exits, 1);
            QVERIFY(log.lines().contains(
                "[WindowsToast] 已把 veyra://chat/9 转交给运行中的实例，本进程退出"));
        }
        ProfileLock::useFolder(m_temp.filePath(QStringLiteral("profile")));
    }

    // The port was held by another program when the instance started: it listens once that
    // program leaves, and a start that finds the profile in use meanwhile hands over then.
    void aStartUnderASquattedPortHandsOverOnceTheSquatterLeaves()
    {
        auto squatter = std::make_unique<QTcpSocket>();
        QVERIFY(squatter->bind(QHostAddress::LocalHost, WindowsToast::activationPort()));
        DebugLogCapture log;
        QCOMPARE(test::await(WindowsToast::handleActivation({})), Outcome::Run);
        QVERIFY(anyLineStartsWith(log.lines(), "[WindowsToast] 端口 "));

        const QString folder = m_temp.filePath(QStringLiteral("squatted-profile"));
        QDir().mkpath(folder);
        ProfileLock::useFolder(folder);
        QLockFile running(ProfileLock::filePath());
        QVERIFY(running.tryLock(0));
        QCoro::Task<Outcome> second = WindowsToast::handleActivation({ "veyra://chat/late" });
        QVERIFY(test::waitUntil(
            [&] { return anyLineStartsWith(log.lines(), "[WindowsToast] 连接既有实例失败: "); }));
        squatter.reset();

        QCOMPARE(test::await(std::move(second), std::chrono::seconds(90)), Outcome::HandedOver);
        QVERIFY(log.lines().contains(
            "[WindowsToast] 已开始监听端口 " + QString::number(WindowsToast::activationPort())));
        QTRY_COMPARE(m_delivered, QStringList { "ChatDeepLink(late)" });
        QCOMPARE(m_exits, 1);
        ProfileLock::useFolder(m_temp.filePath(QStringLiteral("profile")));
    }

    // Another account keeps reopening silent connections, each as soon as the last was closed:
    // a start of this user is still acknowledged, as often as it is tried.
    void aKeyedStartGetsThroughAnotherAccountsReopeningFlood()
    {
        if (::geteuid() != 0)
            QSKIP("a second account's process needs root to start");
        QCOMPARE(test::await(WindowsToast::handleActivation({})), Outcome::Run);
        DebugLogCapture log;
        QProcess flood;
        // Eight connections, each reopened the moment it is closed; it ends by itself.
        flood.start(QStringLiteral("setpriv"),
            { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                QStringLiteral("--clear-groups"), QStringLiteral("bash"), QStringLiteral("-c"),
                QStringLiteral("for j in $(seq 8); do (end=$((SECONDS + 120)); "
                               "while [ $SECONDS -lt $end ]; do "
                               "exec 3<>/dev/tcp/127.0.0.1/%1 || continue; "
                               "cat <&3 >/dev/null 2>&1; exec 3<&-; done) & done; wait")
                    .arg(WindowsToast::activationPort()) });
        QVERIFY(flood.waitForStarted(60000));
        QVERIFY(test::waitUntil(
            [&] { return log.lines().contains("[WindowsToast] 拒绝其他用户的连接"); }));

        ProfileLock::useFolder(m_temp.filePath(QStringLiteral("busy-profile")));
        QStringList expected;
        for (int start = 0; start < 5; ++start) {
            const QString link = QStringLiteral("veyra://chat/through%1").arg(start);
            QCOMPARE(test::await(WindowsToast::handleActivation({ link })), Outcome::HandedOver);
            expected << QStringLiteral("ChatDeepLink(through%1)").arg(start);
            QTRY_COMPARE(m_delivered, expected);
        }
        QCOMPARE(m_exits, 5);
        flood.kill();
        flood.waitForFinished(60000);
        ProfileLock::useFolder(m_temp.filePath(QStringLiteral("profile")));
    }

    // A key that another account left in the private folder while the folder was open to it is
    // never trusted: the folder is closed, the key made anew, and a sender who knows the old one
    // is refused.
    void aKeyOfAnotherAccountIsNeverTrusted()
    {
        if (::geteuid() != 0)
            QSKIP("a file of another account needs root to make");
        const QString keyFile = *WindowsToast::handOffKeyFile();
        const QString folder = QFileInfo(keyFile).path();
        QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7777)));
        QFile::remove(keyFile);
        const QByteArray theirs = nonce('e');
        writeKeyFile(keyFile, theirs);
        QVERIFY(QFile::setPermissions(keyFile, QFile::Permissions(0x7644)));
        QCOMPARE(::chown(QFile::encodeName(keyFile).constData(), 65534, 65534), 0);

        QCOMPARE(test::await(WindowsToast::handleActivation({})), Outcome::Run);
        QCOMPARE(exchange("veyra://chat/theirs", theirs).answer, QByteArray());
        QCOMPARE(QFileInfo(keyFile).ownerId(), ::getuid());
        QCOMPARE(key().size(), 64);
        QVERIFY(key() != theirs);
        QCOMPARE(send("veyra://chat/ours"), QByteArray("OK\n"));
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(ours)" });
    }

    // What stands at the key's place and cannot serve as a key is replaced; on a full disk no key
    // is ever left short, and one is made once there is room.
    void theKeyIsReplacedWholeOrNotAtAll()
    {
        const QString keyFile = *WindowsToast::handOffKeyFile();
        QFile::remove(keyFile);
        QVERIFY(QDir().mkpath(keyFile + QStringLiteral("/inside")));
        QCOMPARE(test::await(WindowsToast::handleActivation({})), Outcome::Run);
        QVERIFY(QFileInfo(keyFile).isFile());
        QCOMPARE(key().size(), 64);
        QCOMPARE(send("veyra://chat/k1"), QByteArray("OK\n"));

        writeKeyFile(keyFile, "damaged");
        QCOMPARE(send("veyra://chat/k2"), QByteArray());
        QCOMPARE(key().size(), 64);
        QCOMPARE(send("veyra://chat/k3"), QByteArray("OK\n"));

        FileWrites::forgetDiskFull();
        int told = 0;
        FileWrites::onDiskFull([&] { ++told; });
        QVERIFY(QFile::remove(keyFile));
        DebugLogCapture log;
        {
            test::TinyDisk disk(10);
            WindowsToast::setActivationPort(freePort());
            QCOMPARE(test::await(WindowsToast::handleActivation({})), Outcome::Run);
            QVERIFY(!QFileInfo::exists(keyFile));
            QVERIFY(anyLineStartsWith(log.lines(), "[WindowsToast] 转交密钥不可用: "));
            QVERIFY(log.lines().join('\n').contains(
                QString::fromStdString(std::generic_category().message(ENOSPC))));
            QCOMPARE(send("veyra://chat/full"), QByteArray());
            QVERIFY(!QFileInfo::exists(keyFile));
            QTRY_COMPARE(told, 1);
        }
        // The instance makes the key at the first message; this sender reads it for the next.
        QVERIFY(sendUntilTaken("veyra://chat/room"));
        QCOMPARE(key().size(), 64);
        QCOMPARE(told, 1);
        FileWrites::onDiskFull({});
        QCOMPARE(m_delivered,
            (QStringList { "ChatDeepLink(k1)", "ChatDeepLink(k3)", "ChatDeepLink(room)" }));
    }
};

VEYRA_TEST_MAIN(TestActivationHandOff)
#include "tst_activation_handoff.moc"
