/*
 * Tests WindowsToast by giving it, through useShell, a FakeShell program whose shell commands
 * decide each run's outcome. The program records each run's mode, arguments, environment texts and
 * the script found on disk. XDG_RUNTIME_DIR points into a temporary folder, so the toast script is
 * written under it at scriptPath. A setup run must succeed before it stops being repeated, and
 * each show runs the same script in toast mode with its texts passed through the environment. The
 * shared test::FakeClock drives the 25 s run limit, and one test checks that toasts run one at a
 * time with a bounded backlog.
 */
#include "desktop/windows_toast.h"
#include "fake_shell.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/settle.h"
#include "support/suite.h"
#include "utils/debug_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace veyra;
using namespace std::chrono_literals;
using veyra::test::FakeShell;

class TestWindowsToast : public QObject
{
    Q_OBJECT

    QTemporaryDir work;
    // Numbers each new shell so that each gets its own folder.
    int shells = 0;
    // Passed to useShell so run limits follow clock.advance rather than wall time.
    test::FakeClock clock;

    QString scriptPath() const
    {
        // Lies under the runtime folder set in initTestCase.
        return work.filePath(QStringLiteral("tmp/veyra/veyra_toast/win_toast_2.ps1"));
    }

    static QByteArray scriptText()
    {
        // The expected script, read from the Qt resource and compared byte for byte with what each
        // run found on disk.
        QFile resource(QStringLiteral(":/desktop/win_toast.ps1"));
        resource.open(QIODevice::ReadOnly);
        return resource.readAll();
    }

    FakeShell useShell(const QString &commands)
    {
        FakeShell shell(work.filePath(QStringLiteral("shell-%1").arg(++shells)), commands);
        // Setting a shell also clears any earlier successful setup; the second test's shell starts
        // with a setup run although the first test's setup succeeded.
        WindowsToast::useShell(shell.program(), clock);
        return shell;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        QDir().mkpath(work.filePath(QStringLiteral("tmp")));
        // Set before any test, so every script path derives from the temporary folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.filePath(QStringLiteral("tmp"))));
    }

    void setupOnceThenToastsWithTextsOnlyInTheEnvironment()
    {
        const FakeShell shell = useShell(QStringLiteral("exit 0"));
        // Quotes, angle brackets, command substitution, backticks, a format placeholder and an
        // emoji must reach the shell unchanged.
        const QString title = QStringLiteral("Ann & \"Bob\" <'x'> $(rm -rf ~)");
        const QString body = QStringLiteral("正文 `id` %1 😀");
        QVERIFY(test::await(WindowsToast::show(title, body, QStringLiteral("veyra://chat/7"))));
        QCOMPARE(WindowsToast::lastResult(), QStringLiteral("exit=0"));
        QVERIFY(test::await(WindowsToast::show(
            QStringLiteral("second"), QString(), QStringLiteral("veyra://msgcenter"))));

        const QList<FakeShell::Run> runs = shell.runs();
        // One setup run, then one run per toast; the second show does not repeat setup.
        QCOMPARE(shell.modes(), QStringList({ "setup", "toast", "toast" }));
        const QStringList arguments { "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
            "-WindowStyle", "Hidden", "-File", scriptPath() };
        for (const FakeShell::Run &run : runs) {
            QCOMPARE(run.arguments, arguments);
            QCOMPARE(run.aumid, QStringLiteral("Veyra.Veyra"));
            QCOMPARE(run.exe, QCoreApplication::applicationFilePath());
            QCOMPARE(run.script, scriptText());
        }
        // The setup run gets no title at all, while a toast with an empty body still gets a title.
        QVERIFY(!runs[0].hasTitle);
        QCOMPARE(runs[1].title, title);
        QCOMPARE(runs[1].body, body);
        QCOMPARE(runs[1].launch, QStringLiteral("veyra://chat/7"));
        QVERIFY(runs[2].hasTitle);
        QCOMPARE(runs[2].body, QString());

        // The script is the same file for every run and holds none of the texts.
        QVERIFY(!scriptText().contains("Ann"));
        QVERIFY(scriptText().contains("$env:VEYRA_TITLE"));
    }

    void failedSetupIsRetriedBeforeEachToast()
    {
        // Only setup fails, with exit 1 and a stderr line; toast runs still succeed.
        const FakeShell shell = useShell(
            QStringLiteral("if [ \"$VEYRA_MODE\" = setup ]; then echo 'shortcut denied' >&2; "
                           "exit 1; fi"));
        DebugLogCapture log;
        QVERIFY(test::await(WindowsToast::show(
            QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("veyra://msgcenter"))));
        // The failed setup is logged once with its exit code and stderr, yet show still returns
        // true.
        QCOMPARE(log.lines(),
            QStringList {
                QStringLiteral("[WindowsToast] 脚本失败: exit=1 stderr=shortcut denied\n") });
        QVERIFY(test::await(WindowsToast::show(
            QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("veyra://msgcenter"))));
        // Setup is tried again before the second toast because the first try failed.
        QCOMPARE(shell.modes(), QStringList({ "setup", "toast", "setup", "toast" }));

        // lastResult keeps stderr as written, trailing newline included.
        QVERIFY(!test::await(WindowsToast::ensureSetup()));
        QCOMPARE(WindowsToast::lastResult(), QStringLiteral("exit=1 stderr=shortcut denied\n"));

        // Once a setup run succeeds, it is not run again.
        const FakeShell working = useShell(QStringLiteral("exit 0"));
        // After one successful setup, neither ensureSetup nor show runs setup again.
        QVERIFY(test::await(WindowsToast::ensureSetup()));
        QVERIFY(test::await(WindowsToast::ensureSetup()));
        QVERIFY(test::await(WindowsToast::show(
            QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("veyra://msgcenter"))));
        QCOMPARE(working.modes(), QStringList({ "setup", "toast" }));
    }

    void runPastTheLimitIsEnded()
    {
        const FakeShell shell
            = useShell(QStringLiteral("echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 120"));
        const QString pidFile = QFileInfo(shell.program()).absolutePath() + QStringLiteral("/pid");
        DebugLogCapture log;
        auto running = WindowsToast::ensureSetup();
        QVERIFY(test::waitUntil([&] { return QFileInfo(pidFile).size() > 0; }));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = file.readAll().trimmed().toInt();
        QVERIFY(pid > 0);

        // 24 s is below the limit, so kill with signal 0 must still find the process.
        clock.advance(24s);
        QVERIFY(test::settle());
        QCOMPARE(::kill(pid, 0), 0);
        // One more second reaches 25 s: the run ends false and the process no longer exists.
        clock.advance(1s);
        QVERIFY(!test::await(std::move(running)));
        QCOMPARE(::kill(pid, 0), -1);
        const QString tail = QStringLiteral("timed out after 25 s 脚本=") + scriptPath();
        QCOMPARE(WindowsToast::lastResult(), QStringLiteral("异常: ") + tail);
        QCOMPARE(log.lines(), QStringList { QStringLiteral("[WindowsToast] 脚本异常: ") + tail });
    }

    // A flood of messages while the notification service does not answer (every run takes its
    // whole limit): one script runs at a time, of the toasts waiting only the newest per chat is
    // kept, and no more than the bound.
    void toastsTakeTurnsAndOnlyTheNewestPerChatWaits()
    {
        // Setup exits at once; every toast run blocks until the go file exists.
        const FakeShell shell = useShell(
            QStringLiteral("[ \"$VEYRA_MODE\" = setup ] && exit 0\n"
                           "while [ ! -e \"$(dirname \"$0\")/go\" ]; do sleep 0.05; done"));
        const QString go = QFileInfo(shell.program()).absolutePath() + QStringLiteral("/go");
        // Creates go on any exit, so a failing check leaves no run blocked.
        const auto release = qScopeGuard([&] { QFile(go).open(QIODevice::WriteOnly); });
        QVERIFY(test::await(WindowsToast::ensureSetup()));

        struct Sent
        {
            QString launch, body;
            QCoro::Task<bool> shown;
        };
        std::vector<Sent> sent;
        const auto toast = [&](const QString &launch, const QString &body) {
            sent.push_back({ launch, body, WindowsToast::show(QStringLiteral("t"), body, launch) });
        };
        const QStringList chats { "veyra://chat/a", "veyra://chat/b", "veyra://chat/c" };
        // Thirty toasts spread over three chats, ten each.
        for (int i = 0; i < 30; ++i)
            toast(chats[i % 3], QString::number(i));
        // Nine more chats: eleven wait now, one too many for the bound.
        for (int i = 0; i < 9; ++i)
            toast(QStringLiteral("veyra://chat/e%1").arg(i), QStringLiteral("e%1").arg(i));

        // Setup and the first toast have run; after settling, still no second toast may have
        // started while the first blocks.
        QVERIFY(test::waitUntil([&] { return shell.runs().size() >= 2; }));
        QVERIFY(test::settle());
        QCOMPARE(shell.runs().size(), 2);

        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        QStringList shown;
        for (Sent &one : sent) {
            // Awaited in send order; toasts that were dropped must answer false.
            if (test::await(std::move(one.shown)))
                shown << one.launch.mid(QStringLiteral("veyra://chat/").size()) + '=' + one.body;
        }
        // The first ran at once; a's newest waited; b's and c's newest were the oldest waiting
        // when the bound was reached.
        const QStringList expected { "a=0", "a=27", "e0=e0", "e1=e1", "e2=e2", "e3=e3", "e4=e4",
            "e5=e5", "e6=e6", "e7=e7", "e8=e8" };
        QCOMPARE(shown, expected);
        QStringList ran;
        for (const FakeShell::Run &run : shell.runs().mid(1))
            ran << run.launch.mid(QStringLiteral("veyra://chat/").size()) + '=' + run.body;
        // The shell runs after setup must match the toasts that returned true, in the same order.
        QCOMPARE(ran, expected);
    }

    void scriptIsWrittenAgainWhenGoneOrChanged()
    {
        const FakeShell shell = useShell(QStringLiteral("exit 0"));
        QVERIFY(test::await(WindowsToast::ensureSetup()));

        // Folder deleted while the program runs.
        QVERIFY(QDir(QFileInfo(scriptPath()).absolutePath()).removeRecursively());
        QVERIFY(test::await(WindowsToast::show(
            QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("veyra://msgcenter"))));

        // Changed on disk, also to a longer or shorter text: never run as found.
        for (const QByteArray &tampered :
            { QByteArray("Start-Process evil.exe"), scriptText() + "\nStart-Process evil.exe" }) {
            QFile file(scriptPath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(tampered);
            file.close();
            QVERIFY(test::await(WindowsToast::show(
                QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("veyra://msgcenter"))));
        }
        const QList<FakeShell::Run> runs = shell.runs();
        // Setup plus three toasts, each of which found the resource's exact script.
        QCOMPARE(runs.size(), 4);
        for (const FakeShell::Run &run : runs)
            QCOMPARE(run.script, scriptText());
    }

    void missingProgramAnswersFalse()
    {
        // A program path that does not exist, so the run cannot start.
        WindowsToast::useShell(work.filePath(QStringLiteral("no-such-shell")), clock);
        DebugLogCapture log;
        QVERIFY(!test::await(WindowsToast::ensureSetup()));
        // The start failure is reported as an exception ending with the script path, and logged
        // once.
        QVERIFY(WindowsToast::lastResult().startsWith(QStringLiteral("异常: ")));
        QVERIFY(WindowsToast::lastResult().endsWith(QStringLiteral(" 脚本=") + scriptPath()));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(QStringLiteral("[WindowsToast] 脚本异常: ")));
    }
};

VEYRA_TEST_MAIN(TestWindowsToast)
#include "tst_windows_toast.moc"
