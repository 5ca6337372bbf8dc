#include "desktop/deep_link_service.h"
#include "desktop/windows_toast.h"
#include "support/await.h"
#include "support/settle.h"
#include "utils/debug_log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/resource.h>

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

    // The key a later start of this user sends first; the listening instance makes it.
    static QByteArray key()
    {
        QFile file(*WindowsToast::handOffKeyFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll().trimmed();
    }

    // Sends raw bytes to the listening instance as a later start would and answers what came
    // back once the instance has closed the connection.
    static QByteArray send(const QByteArray &bytes)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, WindowsToast::activationPort());
        if (!socket.waitForConnected(5000))
            return "not connected";
        socket.write(bytes);
        socket.waitForBytesWritten(5000);
        QByteArray answer;
        test::waitUntil([&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
        return answer + socket.readAll();
    }

    // Tries again while the instance is still busy with earlier senders.
    static bool sendUntilTaken(const QByteArray &bytes)
    {
        const QDeadlineTimer deadline(std::chrono::seconds(20));
        while (!deadline.hasExpired()) {
            if (send(bytes) == WindowsToast::kAcknowledgment)
                return true;
        }
        return false;
    }

    static QByteArray message(const QByteArray &link) { return key() + '\n' + link + '\n'; }

    QTemporaryDir m_temp;

private Q_SLOTS:
    void initTestCase()
    {
        // The key is kept in the private folder below the temporary folder: this test's own.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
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
        test::await(WindowsToast::handleActivation({ "--deeplink", "veyra://chat/42" }));
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(42)" });
        QVERIFY(log.lines().contains("[WindowsToast] 冷启动协议激活: veyra://chat/42"));

        QCOMPARE(send(key() + "\r\nveyra://conversation/Ab\r\n"), WindowsToast::kAcknowledgment);
        QCOMPARE(m_delivered.last(), QStringLiteral("ChatDeepLink(Ab)"));
        QVERIFY(anyLineStartsWith(
            log.lines(), "[WindowsToast] 收到转交: veyra://conversation/Ab focused="));
        QCOMPARE(m_exits, 0);
    }

    void receivedTextsThatAreRefused()
    {
        test::await(WindowsToast::handleActivation({}));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther;
        QVERIFY(!(QFile::permissions(*WindowsToast::handOffKeyFile()) & others));
        DebugLogCapture log;
        QCOMPARE(send(message(QByteArray("veyra://chat/\xff\xfe", 15))), QByteArray());
        QVERIFY(log.lines().contains(
            "[WindowsToast] 转交处理失败: the received text is not valid UTF-8"));
        QCOMPARE(send(key() + '\n' + QByteArray(WindowsToast::kMaxReceivedBytes + 1, 'a')),
            QByteArray());
        QVERIFY(
            log.lines().contains("[WindowsToast] 转交处理失败: the sender sent more than 64 KiB"));

        // Another process without this user's key neither raises the window nor sends links.
        const QString refused
            = QStringLiteral("[WindowsToast] 转交处理失败: the sender did not present this user's "
                             "hand-off key");
        QCOMPARE(send("veyra://chat/1\nveyra://chat/1\n"), QByteArray());
        // As senders did before the key: the link alone, then the end of the connection.
        QTcpSocket bare;
        bare.connectToHost(QHostAddress::LocalHost, WindowsToast::activationPort());
        QVERIFY(bare.waitForConnected(5000));
        bare.write("veyra://chat/1");
        bare.disconnectFromHost();
        QCOMPARE(send(QByteArray(64, '0') + "\nveyra://chat/2\n"), QByteArray());
        QCOMPARE(send(key().left(63) + "\nveyra://chat/3\n"), QByteArray());
        QTRY_COMPARE(log.lines().count(refused), 4);
        QVERIFY(!anyLineStartsWith(log.lines(), "[WindowsToast] 收到转交"));
        QVERIFY(m_delivered.isEmpty());

        // A sender that never finishes is cut off and does not hold up the next one.
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, WindowsToast::activationPort());
        QVERIFY(slow.waitForConnected(2000));
        slow.write(key() + "\nveyra://chat/slow");
        QVERIFY(slow.waitForBytesWritten(2000));
        QCOMPARE(send(message("veyra://chat/quick")), WindowsToast::kAcknowledgment);
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(quick)" });
        QTRY_VERIFY_WITH_TIMEOUT(
            log.lines().contains(
                "[WindowsToast] 转交处理失败: the sender did not finish within 5 s"),
            15000);
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(quick)" });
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
        // The ones beyond the few served are closed at once, long before the receive limit.
        QTRY_COMPARE(closedCount(), 2 * WindowsToast::kMaxServedConnections);
        QCOMPARE(send(message("veyra://chat/crowded")), QByteArray());

        idle.clear();
        // Served once the others are gone.
        QVERIFY(sendUntilTaken(message("veyra://chat/free")));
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
        QVERIFY(sendUntilTaken(message("veyra://chat/after")));
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(after)" });
    }

    void aLaterStartHandsItsLinkOverAndEnds()
    {
        test::await(WindowsToast::handleActivation({}));
        DebugLogCapture log;
        // The port is held (here by this very process), so this start forwards.
        const bool goesOn
            = test::await(WindowsToast::handleActivation({ "--deeplink", "veyra://msgcenter" }));
        QVERIFY(!goesOn);
        QCOMPARE(m_exits, 1);
        QVERIFY(log.lines().contains(
            "[WindowsToast] 已把 veyra://msgcenter 转交给运行中的实例，本进程退出"));
        QTRY_COMPARE(m_delivered, QStringList { "MessageCenterDeepLink()" });
    }

    void aLinkNobodyAcknowledgesIsOpenedHere()
    {
        // Another program, or another user's, holds the port: it takes the bytes and answers
        // nothing.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, WindowsToast::activationPort()));
        QByteArray taken;
        connect(&holder, &QTcpServer::newConnection, &holder, [&] {
            QTcpSocket *connection = holder.nextPendingConnection();
            connect(connection, &QTcpSocket::readyRead, connection, [&, connection] {
                taken += connection->readAll();
                if (taken.count('\n') >= 2)
                    connection->disconnectFromHost();
            });
        });

        DebugLogCapture log;
        const bool goesOn = test::await(WindowsToast::handleActivation({ "veyra://chat/8" }));
        QVERIFY(goesOn);
        QCOMPARE(m_exits, 0);
        QVERIFY(taken.endsWith("\nveyra://chat/8\n"));
        QVERIFY(log.lines().contains("[WindowsToast] 连接既有实例失败: the running instance did "
                                     "not acknowledge the link"));
        QVERIFY(log.lines().contains("[WindowsToast] 冷启动协议激活: veyra://chat/8"));
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(8)" });
    }

    void aPortHeldByAnotherProgramThatDoesNotAnswer()
    {
        // Bound but never listening: connections are refused.
        QTcpSocket holder;
        QVERIFY(holder.bind(QHostAddress::LocalHost, WindowsToast::activationPort()));

        DebugLogCapture log;
        test::await(WindowsToast::handleActivation({ "veyra://chat/7" }));
        QCOMPARE(m_exits, 0);
        QVERIFY(anyLineStartsWith(log.lines(), "[WindowsToast] 端口 "));
        QVERIFY(anyLineStartsWith(log.lines(), "[WindowsToast] 连接既有实例失败: "));
        QVERIFY(log.lines().contains("[WindowsToast] 转交失败，降级为本进程自行处理"));
        QVERIFY(log.lines().contains("[WindowsToast] 冷启动协议激活: veyra://chat/7"));
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(7)" });

        // Without a link a second instance just runs on, saying nothing more.
        log.clear();
        test::await(WindowsToast::handleActivation({}));
        QCOMPARE(log.lines().size(), 1);
    }
};

QTEST_MAIN(TestActivationHandOff)
#include "tst_activation_handoff.moc"
