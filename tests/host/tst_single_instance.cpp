#include "support/await.h"
#include "support/suite.h"
#include "virtual_display.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Bounds that only keep a hung program from holding the run. What the program decides on a close
// or a quit shows at once; how long a process takes to start, to print a line or to end is the
// machine's: the sanitizer build on a busy machine has taken seconds for its teardown and leak
// scan alone.
constexpr int kDecisionMs = 60000;
constexpr int kProcessMs = 60000;

// Lines of a start that went on to build its screens and stores.
const QByteArrayList kStartedLines { "splash screen: first frame", "[VersionCheck]", "[tray]" };

} // namespace

// Two real starts of the program, as a toast click while the program runs would make them.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    quint16 m_port = 0;

    // On the virtual display when one is named, else offscreen.
    void start(QProcess &process, const QStringList &arguments, const QString &display = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (display.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("DISPLAY"), display);
            // The virtual display's OpenGL driver leaks when it is unloaded.
            environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        }
        environment.insert(QStringLiteral("VEYRA_ACTIVATION_PORT"), QString::number(m_port));
        // The program's own files (preferences, the desktop entry of the toast setup) stay here.
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(
            QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        environment.insert(
            QStringLiteral("LOCALAPPDATA"), m_home.filePath(QStringLiteral("local")));
        // The tray is the display's: a notification service on the session bus would take it.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(VEYRA_HOST_PROGRAM), arguments);
        QVERIFY(process.waitForStarted(kProcessMs));
    }

    static bool waitForLine(QProcess &process, QByteArray &seen, const QByteArray &line)
    {
        const QDeadlineTimer deadline(kProcessMs);
        while (!seen.contains(line) && !deadline.hasExpired()
            && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(100);
            seen += process.readAllStandardError();
        }
        seen += process.readAllStandardError();
        return seen.contains(line);
    }

    bool portIsFree() const
    {
        QTcpServer server;
        return server.listen(QHostAddress::LocalHost, m_port);
    }

    // The process's state as the system shows it ('T' stopped, 'Z' ended and not yet collected),
    // '?' once it is gone.
    static char stateOf(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        // "pid (name) state ...": the name may hold blanks.
        const qsizetype after = line.lastIndexOf(')');
        return after >= 0 && after + 2 < line.size() ? line.at(after + 2) : '?';
    }

    // Stops the process and waits until the system shows it stopped. A process that has ended is
    // still signalled without error until it is collected, so only its state tells: a start that
    // ended by itself fails here with its own words, not later as a start that ran twice.
    static bool stopped(QProcess &process, QByteArray &seen)
    {
        const pid_t pid = pid_t(process.processId());
        if (::kill(pid, SIGSTOP) != 0)
            return false;
        char state = '?';
        veyra::test::waitUntil(
            [&] {
                state = stateOf(pid);
                return QByteArrayView("TZX?").contains(state);
            },
            std::chrono::milliseconds(kProcessMs));
        if (state == 'T')
            return true;
        seen += process.readAllStandardError();
        seen += "\n(the process is in state " + QByteArray(1, state) + ", not stopped)";
        return false;
    }

    static void stop(QProcess &process)
    {
        process.terminate();
        if (!process.waitForFinished(kProcessMs))
            process.kill();
        process.waitForFinished(kProcessMs);
    }

    QByteArray trayLog() const
    {
        QFile log(m_home.filePath(QStringLiteral("local/Veyra/tray.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    // The process ends by itself, normally and with success, and lets go of the port.
    void verifyEndsByItself(QProcess &program, QByteArray &output)
    {
        const bool ended = program.waitForFinished(kProcessMs);
        output += program.readAllStandardError();
        QVERIFY2(ended, output.right(3000).constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, output.right(3000).constData());
        QVERIFY(portIsFree());
    }

private Q_SLOTS:
    void init()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
    }

    void aSecondStartHandsItsLinkToTheFirst()
    {
        QProcess first;
        QByteArray firstOutput;
        start(first, { QStringLiteral("--deeplink"), QStringLiteral("veyra://tab/me") });
        QVERIFY2(waitForLine(first, firstOutput, "冷启动协议激活: veyra://tab/me"), firstOutput);

        QProcess second;
        start(second, { QStringLiteral("--deeplink"), QStringLiteral("veyra://chat/c-77") });
        QVERIFY(second.waitForFinished(kProcessMs));
        const QByteArray secondOutput = second.readAllStandardError();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, secondOutput);
        QVERIFY2(secondOutput.contains("[WindowsToast] 已把 veyra://chat/c-77 转交给运行中的实例"),
            secondOutput);
        // It decided before building anything: no store, no screen, no toast set-up.
        for (const QByteArray &started : kStartedLines)
            QVERIFY2(!secondOutput.contains(started), secondOutput);

        QVERIFY2(waitForLine(first, firstOutput,
                     "[DeepLinkService] 深链目标: ChatDeepLink(c-77) (raw=veyra://chat/c-77)"),
            firstOutput);
        QVERIFY(firstOutput.contains("[WindowsToast] 收到转交: veyra://chat/c-77 focused="));
        QCOMPARE(first.state(), QProcess::Running);
        stop(first);
    }

    // Without a tray icon to come back from, closing the window is quitting: the process ends
    // and lets go of the port, so the next start is the instance.
    void closingTheWindowWithoutATrayEndsTheProgram()
    {
        if (!veyra::test::VirtualDisplay::available())
            QSKIP("Xvfb is not installed (scripts/setup installs it)");
        veyra::test::VirtualDisplay display;
        QVERIFY(display.start());
        QProcess program;
        QByteArray output;
        start(program, {}, display.name());
        // Closing is held back from the tray's start on; the virtual display has no tray.
        QVERIFY2(waitForLine(program, output, "[tray] init failed"), output);
        std::uint32_t window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = display.findWindow("Veyra")) != 0, kDecisionMs);
        QVERIFY(!portIsFree());

        display.requestClose(window);
        QTRY_VERIFY2_WITH_TIMEOUT(
            trayLog().endsWith("window close -> quit (no tray icon to come back from)\n"),
            trayLog().constData(), kDecisionMs);
        verifyEndsByItself(program, output);
    }

    // The tray menu's "退出" ends the process at once, lets go of the port and leaves what it wrote
    // whole.
    void quittingFromTheTrayMenuEndsTheProgram()
    {
        if (!veyra::test::VirtualDisplay::available())
            QSKIP("Xvfb is not installed (scripts/setup installs it)");
        veyra::test::VirtualDisplay display;
        QVERIFY(display.start());
        QVERIFY(display.startTray());
        QProcess program;
        QByteArray output;
        start(program, {}, display.name());
        QVERIFY2(waitForLine(program, output, "[tray] initialized"), output);
        std::uint32_t icon = 0;
        QTRY_VERIFY_WITH_TIMEOUT((icon = display.trayIcon()) != 0, kDecisionMs);
        QVERIFY(!portIsFree());

        display.click(icon, 4, 4, 3);
        std::uint32_t menu = 0;
        QTRY_VERIFY_WITH_TIMEOUT((menu = display.findPopupMenu()) != 0, kDecisionMs);
        // "退出" is the menu's last entry.
        const veyra::test::VirtualDisplay::Rect place = display.geometry(menu);
        display.click(menu, place.width / 2, place.height - 12, 1);
        // Quitting takes the icon out of the tray and the window off the screen.
        QTRY_VERIFY_WITH_TIMEOUT(
            display.trayIcon() == 0 && display.findWindow("Veyra") == 0, kDecisionMs);
        verifyEndsByItself(program, output);
        QVERIFY(trayLog().endsWith("init success initialized=true\n"));
    }

    // A start on a profile that another process runs never runs beside it: without a link it
    // asks the running one to show itself.
    void aSecondStartWithoutALinkShowsTheFirst()
    {
        QProcess first;
        QByteArray firstOutput;
        start(first, {});
        QVERIFY2(waitForLine(first, firstOutput, "splash screen: first frame"), firstOutput);

        QProcess second;
        start(second, {});
        QVERIFY(second.waitForFinished(kProcessMs));
        const QByteArray secondOutput = second.readAllStandardError();
        QVERIFY2(second.exitCode() == 0, secondOutput);
        QVERIFY2(secondOutput.contains("[WindowsToast] 已把  转交给运行中的实例"), secondOutput);
        QVERIFY2(
            waitForLine(first, firstOutput, "[WindowsToast] 收到转交:  focused="), firstOutput);
        stop(first);
    }

    // The running instance cannot take the hand-off: the later start says at once that it hands
    // over, then tells the user that nobody took it, and builds nothing of the profile while the
    // other runs. Once that one ends, the later start takes the profile and runs with its link.
    void aProfileInUseIsNeverRunTwice_data()
    {
        QTest::addColumn<bool>("squatted");
        QTest::newRow("listener stopped") << false;
        QTest::newRow("port squatted") << true;
    }
    void aProfileInUseIsNeverRunTwice()
    {
        QFETCH(bool, squatted);
        // Another account's program on the port: it takes connections and proves nothing.
        QTcpServer squatter;
        if (squatted)
            QVERIFY(squatter.listen(QHostAddress::LocalHost, m_port));

        QProcess first;
        QByteArray firstOutput;
        start(first, {});
        QVERIFY2(waitForLine(first, firstOutput, "splash screen: first frame"), firstOutput);
        if (!squatted)
            QVERIFY2(stopped(first, firstOutput), firstOutput);

        QProcess second;
        QByteArray secondOutput;
        start(second, { QStringLiteral("--deeplink"), QStringLiteral("veyra://chat/c-5") });
        QVERIFY2(
            waitForLine(second, secondOutput, "already running page: handing over"), secondOutput);
        QVERIFY2(waitForLine(second, secondOutput, "[WindowsToast] Veyra 已在运行，但没有接受转交"),
            secondOutput);
        QVERIFY2(secondOutput.indexOf("already running page: handing over")
                < secondOutput.indexOf("[WindowsToast] Veyra 已在运行，但没有接受转交"),
            secondOutput);
        QVERIFY2(
            waitForLine(second, secondOutput, "already running page: no answer"), secondOutput);
        QVERIFY(secondOutput.contains("[WindowsToast] 配置正被另一个进程使用: "));
        for (const QByteArray &started : kStartedLines)
            QVERIFY2(!secondOutput.contains(started), secondOutput);
        QVERIFY(!secondOutput.contains("冷启动协议激活"));
        QCOMPARE(second.state(), QProcess::Running);
        QCOMPARE(first.state(), QProcess::Running);

        // Later than the first 15 s: the page is up, and the other process ends.
        first.kill();
        QVERIFY(first.waitForFinished(kProcessMs));
        QVERIFY2(waitForLine(second, secondOutput, "splash screen: first frame"), secondOutput);
        QVERIFY(secondOutput.contains("[WindowsToast] 冷启动协议激活: veyra://chat/c-5"));
        // The page left the window to the program's root.
        QVERIFY2(!secondOutput.contains("QWidget::setLayout"), secondOutput);
        QCOMPARE(second.state(), QProcess::Running);
        stop(second);
    }

    // The running instance ends while a later start waits for it to take the hand-off: the later
    // start's page goes, and it runs on the profile with its own link.
    void aSecondStartRunsWhenTheFirstEndsWhileItHandsOver()
    {
        QProcess first;
        QByteArray firstOutput;
        start(first, {});
        QVERIFY2(waitForLine(first, firstOutput, "splash screen: first frame"), firstOutput);
        QVERIFY2(stopped(first, firstOutput), firstOutput);

        QProcess second;
        QByteArray secondOutput;
        start(second, { QStringLiteral("--deeplink"), QStringLiteral("veyra://chat/c-6") });
        QVERIFY2(
            waitForLine(second, secondOutput, "already running page: handing over"), secondOutput);
        first.kill();
        QVERIFY(first.waitForFinished(kProcessMs));

        QVERIFY2(waitForLine(second, secondOutput, "splash screen: first frame"), secondOutput);
        QVERIFY(secondOutput.contains("[WindowsToast] 冷启动协议激活: veyra://chat/c-6"));
        QVERIFY2(!secondOutput.contains("already running page: no answer"), secondOutput);
        // The page left the window to the program's root.
        QVERIFY2(!secondOutput.contains("QWidget::setLayout"), secondOutput);
        QCOMPARE(second.state(), QProcess::Running);
        stop(second);
    }

    void qtOptionsOnTheCommandLineAreNotQtsToTake()
    {
        // A link's command line may carry words that Qt would read as its own options.
        QProcess lone;
        QByteArray output;
        start(lone,
            { QStringLiteral("--deeplink"), QStringLiteral("veyra://chat/5"),
                QStringLiteral("-platform"), QStringLiteral("no-such-platform"),
                QStringLiteral("-platformpluginpath"), m_home.path() });
        QVERIFY2(
            waitForLine(lone, output, "[WindowsToast] 冷启动协议激活: veyra://chat/5"), output);
        QCOMPARE(lone.state(), QProcess::Running);
        stop(lone);
    }

    void aPortHeldByAProgramThatDoesNotAnswer()
    {
        QTcpSocket holder;
        QVERIFY(holder.bind(QHostAddress::LocalHost, m_port));

        QProcess lone;
        QByteArray output;
        start(lone, { QStringLiteral("--deeplink"), QStringLiteral("veyra://chat/9") });
        QVERIFY2(waitForLine(lone, output, "[DeepLinkService] 深链目标: ChatDeepLink(9)"), output);
        QVERIFY(output.contains("[WindowsToast] 转交失败，降级为本进程自行处理"));
        QCOMPARE(lone.state(), QProcess::Running);
        stop(lone);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
