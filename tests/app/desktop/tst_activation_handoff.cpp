#include "desktop/deep_link_service.h"
#include "desktop/windows_toast.h"
#include "support/await.h"
#include "support/settle.h"
#include "utils/debug_log.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace veyra;

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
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

    // Sends raw bytes to the listening instance as a later start would, then lets it read them.
    void send(const QByteArray &bytes)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, WindowsToast::activationPort());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(bytes);
        QVERIFY(socket.waitForBytesWritten(2000));
        socket.disconnectFromHost();
        QVERIFY(test::settle());
    }

private Q_SLOTS:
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

        send("veyra://conversation/Ab\r\n");
        QCOMPARE(m_delivered.last(), QStringLiteral("ChatDeepLink(Ab)"));
        QVERIFY(anyLineStartsWith(
            log.lines(), "[WindowsToast] 收到转交: veyra://conversation/Ab focused="));
        QCOMPARE(m_exits, 0);
    }

    void receivedTextsThatAreRefused()
    {
        test::await(WindowsToast::handleActivation({}));
        DebugLogCapture log;
        send(QByteArray("veyra://chat/\xff\xfe", 15));
        QVERIFY(log.lines().contains(
            "[WindowsToast] 转交处理失败: the received text is not valid UTF-8"));
        send(QByteArray(WindowsToast::kMaxReceivedBytes + 1, 'a'));
        QVERIFY(
            log.lines().contains("[WindowsToast] 转交处理失败: the sender sent more than 64 KiB"));
        QVERIFY(m_delivered.isEmpty());

        // A sender that never finishes is cut off and does not hold up the next one.
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, WindowsToast::activationPort());
        QVERIFY(slow.waitForConnected(2000));
        slow.write("veyra://chat/slow");
        QVERIFY(slow.waitForBytesWritten(2000));
        send("veyra://chat/quick");
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(quick)" });
        QTRY_VERIFY_WITH_TIMEOUT(
            log.lines().contains(
                "[WindowsToast] 转交处理失败: the sender did not finish within 5 s"),
            8000);
        QCOMPARE(m_delivered, QStringList { "ChatDeepLink(quick)" });
    }

    void aLaterStartHandsItsLinkOverAndEnds()
    {
        test::await(WindowsToast::handleActivation({}));
        DebugLogCapture log;
        // The port is held (here by this very process), so this start forwards.
        test::await(WindowsToast::handleActivation({ "--deeplink", "veyra://msgcenter" }));
        QCOMPARE(m_exits, 1);
        QVERIFY(log.lines().contains(
            "[WindowsToast] 已把 veyra://msgcenter 转交给运行中的实例，本进程退出"));
        QTRY_COMPARE(m_delivered, QStringList { "MessageCenterDeepLink()" });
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
