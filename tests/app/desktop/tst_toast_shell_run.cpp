// The stand-in shell for real: a private session bus (the test runs under dbus-run-session) with a
// notification service of this test's own on it. The program the toast's action starts is this
// test again, which then only writes down its arguments.

#include "desktop/windows_toast.h"
#include "support/await.h"
#include "support/desktop_notifications.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <unistd.h>

using namespace veyra;

namespace {

// Live processes of the stand-in shell this suite started, whoever their parent is now.
int shellProcesses()
{
    // Canonical path, because the kernel resolves each /proc/<pid>/exe link to a real path, so a
    // symlinked build path would otherwise never match.
    const QString shell = QFileInfo(QStringLiteral(VEYRA_TOAST_SHELL)).canonicalFilePath();
    // This suite's own: suites run beside it start the same shell, with folders of their own.
    const QByteArray ours = "TEMP=" + qgetenv("TEMP");
    int count = 0;
    // Non-numeric entries such as "self" are scanned too; they pass only if their exe link
    // resolves to the shell.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(entry));
        // A process that has ended, or whose link cannot be read, gives no matching target and is
        // skipped.
        if (!exe.isSymLink() || exe.symLinkTarget() != shell)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(entry));
        // An environment that cannot be opened (another user's process) leaves that process
        // uncounted.
        if (environment.open(QIODevice::ReadOnly)
            && environment.readAll().split('\0').contains(ours))
            ++count;
    }
    return count;
}

} // namespace

// QTest runs the slots in declaration order, and later slots rely on earlier ones: log line counts
// and the first show's expectations assume the order as written, and the slot that unregisters the
// notification service must stay last.
class TestToastShellRun : public QObject
{
    Q_OBJECT

    QTemporaryDir work;
    // Every Notify request the service has received, across all slots; it is never cleared, so
    // slots index from a saved count.
    QList<test::NotificationRequest> asked;
    test::DesktopNotifications notifications { [this](const test::NotificationRequest &request) {
        asked.append(request);
    } };

    // Gives an empty string for a missing file, which is what the polling on "opened" waits to see
    // change.
    QString read(const QString &name) const
    {
        QFile file(work.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private Q_SLOTS:
    // Points every folder the shell writes into under the temporary work folder before the first
    // show, so the log, desktop entry and list of defaults checked later are this suite's own.
    void initTestCase()
    {
        // Without a session bus (the suite expects dbus-run-session) nothing below can work.
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        for (const char *folder : { "tmp", "home", "data", "config", "temp" })
            QDir().mkpath(work.filePath(QLatin1String(folder)));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.filePath(QStringLiteral("tmp"))));
        qputenv("HOME", QFile::encodeName(work.filePath(QStringLiteral("home"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(QStringLiteral("config"))));
        qputenv("TEMP", QFile::encodeName(work.filePath(QStringLiteral("temp"))));
        // Where main's --deeplink branch writes the arguments it was started with.
        qputenv(
            "VEYRA_TEST_DEEPLINK_OUT", QFile::encodeName(work.filePath(QStringLiteral("opened"))));
        // Another handler of the user's stays.
        QFile mimeapps(work.filePath(QStringLiteral("config/mimeapps.list")));
        // An existing default for another type, which the setup must keep while adding its own
        // line.
        QVERIFY(mimeapps.open(QIODevice::WriteOnly));
        mimeapps.write("[Default Applications]\ntext/html=browser.desktop\n");
        mimeapps.close();

        // Registered before any show so the first run finds the service.
        QVERIFY(notifications.registerOnSessionBus());
        // The real clock, so log stamps are checked by their shape only.
        WindowsToast::useShell(QStringLiteral(VEYRA_TOAST_SHELL), Clock::system());
    }

    void toastShowsANotificationWhoseActionOpensTheLink()
    {
        QVERIFY(test::await(WindowsToast::show(QStringLiteral("Ann & <Bob>"),
            QStringLiteral("hi <b>there</b> & bye"), QStringLiteral("veyra://chat/42"))));
        // lastResult reports the shell's exit as "exit=<code>", followed on failure by its stderr.
        QCOMPARE(WindowsToast::lastResult(), QStringLiteral("exit=0"));

        QCOMPARE(asked.size(), 1);
        const test::NotificationRequest &shown = asked.first();
        QCOMPARE(shown.appName, QStringLiteral("Veyra"));
        QCOMPARE(shown.summary, QStringLiteral("Ann & <Bob>"));
        // This service reads markup in bodies, so the text is escaped to show as written.
        QCOMPARE(shown.body, QStringLiteral("hi &lt;b&gt;there&lt;/b&gt; &amp; bye"));
        QVERIFY(shown.actions.contains(QStringLiteral("default")));

        // The log accumulates across slots; each run writes a START line and then one outcome
        // line.
        const QString log = read(QStringLiteral("temp/veyra_toast.log"));
        const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Four lines means two runs, setup and toast, which holds only because this is the first
        // slot to show a toast.
        QCOMPARE(lines.size(), 4);
        const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
        for (const QString &line : lines)
            QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
        const QString exe = QCoreApplication::applicationFilePath();
        QVERIFY(lines[0].contains(QStringLiteral(" START mode=setup pid=")));
        QVERIFY(lines[0].endsWith(QStringLiteral(" exe=") + exe));
        const QString entry = work.filePath(QStringLiteral("data/applications/veyra.desktop"));
        // Ends with the path of the desktop entry just written and the application id.
        QVERIFY(lines[1].endsWith(QStringLiteral(" SETUP-OK lnk=") + entry + " aumid=Veyra.Veyra"));
        QVERIFY(lines[2].contains(QStringLiteral(" START mode=toast pid=")));
        QVERIFY(lines[3].endsWith(QStringLiteral(" SHOW-OK launch=veyra://chat/42")));

        const QString desktop = read(QStringLiteral("data/applications/veyra.desktop"));
        // The executable path is quoted, and %u passes the link as one argument after --deeplink.
        QVERIFY(desktop.contains(QStringLiteral("Exec=\"") + exe + "\" --deeplink %u\n"));
        QVERIFY(desktop.contains(QStringLiteral("MimeType=x-scheme-handler/veyra;\n")));
        // The new handler line goes directly under the section header, and the existing text/html
        // line is kept below it.
        QCOMPARE(read(QStringLiteral("config/mimeapps.list")),
            QStringLiteral("[Default Applications]\nx-scheme-handler/veyra=veyra.desktop\n"
                           "text/html=browser.desktop\n"));

        // Acts as the user clicking the notification; the program it starts is this binary with
        // --deeplink and the link.
        notifications.invokeDefault(shown.id);
        // The launch happens in another process, so this polls until the output file has content.
        QVERIFY(test::waitUntil([&] { return !read(QStringLiteral("opened")).isEmpty(); }));
        QCOMPARE(read(QStringLiteral("opened")), QStringLiteral("--deeplink\nveyra://chat/42\n"));
    }

    // The link carries a newline, a carriage return and an escape sequence, any of which could
    // start or overwrite a log line.
    void aLaunchLinkCannotForgeLogLines()
    {
        const auto logLines = [&] {
            return read(QStringLiteral("temp/veyra_toast.log"))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        // Counted first, because earlier slots have already written to the same log.
        const qsizetype before = logLines().size();
        QVERIFY(test::await(WindowsToast::show(QStringLiteral("t"), QStringLiteral("b"),
            QStringLiteral("veyra://chat/1\n2026-01-01 00:00:00 SETUP-OK lnk=x\r\x1b[2K"))));
        const QStringList lines = logLines();
        // Exactly two new lines, START and SHOW-OK: the embedded newline did not add a third.
        QCOMPARE(lines.size(), before + 2);
        QVERIFY2(lines.last().endsWith(QStringLiteral(" SHOW-OK launch=veyra://chat/1\\u000a"
                                                      "2026-01-01 00:00:00 SETUP-OK lnk=x"
                                                      "\\u000d\\u001b[2K")),
            qPrintable(lines.last()));
    }

    // However many toasts are up, one watcher at most stays behind, and it serves them all; it
    // leaves once the last of them is closed.
    void oneWatcherServesEveryOpenToast()
    {
        // Notifications from earlier slots are already in asked; this batch starts at this index.
        const qsizetype before = asked.size();
        // A run that handed its toast over ends only with the process it handed over from.
        for (int i = 0; i < 4; ++i) {
            QVERIFY(test::await(WindowsToast::show(QStringLiteral("t"), QStringLiteral("b"),
                QStringLiteral("veyra://chat/10%1").arg(i))));
            // After each show the count is still 1, so earlier runs did not linger beside the
            // watcher.
            QCOMPARE(shellProcesses(), 1);
        }
        QCOMPARE(asked.size(), before + 4);

        // A toast handed over to the watcher opens its own link.
        QFile::remove(work.filePath(QStringLiteral("opened")));
        notifications.invokeDefault(asked.at(before + 2).id);
        QVERIFY(test::waitUntil([&] { return !read(QStringLiteral("opened")).isEmpty(); }));
        QCOMPARE(read(QStringLiteral("opened")), QStringLiteral("--deeplink\nveyra://chat/102\n"));
        QCOMPARE(shellProcesses(), 1);

        // Closes every toast ever shown, earlier slots' included, so none is left for a watcher to
        // serve.
        for (const test::NotificationRequest &shown : std::as_const(asked))
            notifications.close(shown.id, test::DesktopNotifications::kDismissed);
        // On timeout the message shows how many shell processes are still alive.
        QVERIFY2(test::waitUntil([] { return shellProcesses() == 0; }, std::chrono::seconds(60)),
            qPrintable(QString::number(shellProcesses())));

        // The next toast finds no watcher and becomes one.
        QVERIFY(test::await(WindowsToast::show(
            QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("veyra://chat/200"))));
        // Polled rather than compared, giving the new run time to stay on as the watcher.
        QVERIFY(test::waitUntil([] { return shellProcesses() == 1; }, std::chrono::seconds(60)));
        notifications.close(asked.last().id, test::DesktopNotifications::kDismissed);
        QVERIFY(test::waitUntil([] { return shellProcesses() == 0; }, std::chrono::seconds(60)));
    }

    // A list of default applications that is there but cannot be read is never written anew,
    // which would drop the user's other choices: the setup fails and says why. Root is held to
    // the file's modes as any other account is.
    void anUnreadableListOfDefaultsIsLeftAlone()
    {
        // A config folder of its own, so the list the other slots check is not touched.
        const QString config = work.filePath(QStringLiteral("closed-config"));
        QVERIFY(QDir().mkpath(config));
        const QString list = config + QStringLiteral("/mimeapps.list");
        const QByteArray choices = "[Default Applications]\ntext/html=browser.desktop\n";
        {
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(choices), choices.size());
        }
        // Write-only: the file is there but cannot be read, which is the case under test.
        QVERIFY(QFile::setPermissions(list, QFile::WriteOwner));
        // An empty file to pass after -File.
        const QString script = work.filePath(QStringLiteral("setup.ps1"));
        {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        // Runs the shell directly with its mode and settings in the environment, without going
        // through WindowsToast.
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("VEYRA_MODE"), QStringLiteral("setup"));
        environment.insert(QStringLiteral("VEYRA_AUMID"), QStringLiteral("Veyra.Veyra"));
        environment.insert(QStringLiteral("VEYRA_EXE"), QCoreApplication::applicationFilePath());
        shell.setProcessEnvironment(environment);
        QStringList arguments { QStringLiteral(VEYRA_TOAST_SHELL), QStringLiteral("-File"),
            script };
        QString program = arguments.takeFirst();
        // As root the command becomes: setpriv --bounding-set -dac_override,-dac_read_search
        // <shell> -File <script>; dropping these from the bounding set keeps the shell from
        // gaining them when it is executed.
        if (::geteuid() == 0) {
            // Without the capabilities that let root read past a file's modes.
            arguments.prepend(program);
            arguments.prepend(QStringLiteral("-dac_override,-dac_read_search"));
            arguments.prepend(QStringLiteral("--bounding-set"));
            program = QStringLiteral("setpriv");
        }
        shell.start(program, arguments);
        QVERIFY(shell.waitForFinished(60000));
        const QByteArray said = shell.readAllStandardError();
        // Exit code 1, and stderr names the unreadable list.
        QCOMPARE(shell.exitCode(), 1);
        QVERIFY2(said.contains("cannot read " + QFile::encodeName(list)), said.constData());

        // Read access is given back only so the test itself can check what is left.
        QVERIFY(QFile::setPermissions(list, QFile::ReadOwner | QFile::WriteOwner));
        QFile kept(list);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), choices);
        // Hidden files are listed too, so a leftover temporary or backup file beside the list
        // would fail this.
        QCOMPARE(QDir(config).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("mimeapps.list") });
    }

    // Unregisters the service for the rest of the run, so this slot must stay last.
    void withoutANotificationServiceTheRunFails()
    {
        QVERIFY(
            QDBusConnection::sessionBus().unregisterService(test::DesktopNotifications::kService));
        QVERIFY(!test::await(WindowsToast::show(
            QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("veyra://msgcenter"))));
        // The failure is reported as exit code 1 followed by the shell's stderr.
        QVERIFY2(WindowsToast::lastResult().startsWith(
                     QStringLiteral("exit=1 stderr=no notification service: ")),
            qPrintable(WindowsToast::lastResult()));
        const QStringList lines = read(QStringLiteral("temp/veyra_toast.log"))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The same reason also reaches the log, as an ERROR line.
        QVERIFY(lines.last().contains(QStringLiteral(" ERROR no notification service: ")));
    }
};

// The binary is also the program a notification's action starts; only exactly two arguments with
// --deeplink first take that branch.
int main(int argc, char **argv)
{
    // Started by a notification's action: note how, and go.
    if (argc == 3 && std::strcmp(argv[1], "--deeplink") == 0) {
        // The path comes from the environment set in initTestCase.
        QFile out(QString::fromLocal8Bit(qgetenv("VEYRA_TEST_DEEPLINK_OUT")));
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        out.write(QByteArray(argv[1]) + '\n' + argv[2] + '\n');
        return 0;
    }
    QGuiApplication app(argc, argv);
    TestToastShellRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_toast_shell_run.moc"
