/*
 * Tests the tray service by giving it two fake plugins that write into one shared journal, a fake
 * clock, a preference store and a log folder inside a temporary folder. Each test builds a
 * Fixture, drives the service by emitting the fakes' signals and awaiting init() or quit(), and
 * then compares the journal, the lines caught by DebugLogCapture and the lines of the service's
 * log file. Work the service starts without being awaited (close handling, menu actions) runs only
 * after settle() processes pending events, so every emit is followed by settle() before anything
 * is checked.
 */
#include "desktop/tray_service.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "utils/debug_log.h"
#include "utils/preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>
#include <unistd.h>

using namespace veyra;

// Lets an optional Json be a column of the data tables.
Q_DECLARE_METATYPE(std::optional<veyra::Json>)

namespace {

// Always gives the same folder, so the log's place does not depend on the environment.
TrayService::LogFolder fixedFolder(const QString &folder)
{
    return [folder] { return std::optional(folder); };
}

// Sets an environment variable, or removes it for none, until the end of the scope.
class ScopedEnv
{
public:
    // Records whether the variable was set at all, so a variable set to an empty value is restored
    // as set and an unset one as unset.
    ScopedEnv(const char *name, const std::optional<QByteArray> &value)
        : m_name(name)
        , m_saved(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    // Scopes are nested in declaration order, so destruction in reverse order restores each
    // earlier value correctly.
    ~ScopedEnv() { set(m_saved); }
    // A copy would restore the saved value a second time.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    void set(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }

    const char *m_name;
    std::optional<QByteArray> m_saved;
};

// Both fakes write into one journal, so the order across the two plugins shows.
class FakeTray final : public engine::TrayPlugin
{
public:
    explicit FakeTray(QStringList &journal)
        : m_journal(journal)
    { }

    // A non-empty failure makes setIcon throw; its message is what the "no system tray" row
    // expects as the init error.
    void setIcon(const QString &iconPath) override
    {
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        m_journal.append(QStringLiteral("tray.setIcon ") + iconPath);
    }
    void setToolTip(const QString &toolTip) override
    {
        m_journal.append(QStringLiteral("tray.setToolTip ") + toolTip);
    }
    // Kept rather than journaled, so the menu is compared on its own.
    void setContextMenu(const QList<engine::TrayMenuItem> &items) override { menu = items; }
    void popUpContextMenu(bool bringAppToFront) override
    {
        // The bool is formatted as a number, e.g. "tray.popUp 1".
        m_journal.append(QStringLiteral("tray.popUp %1").arg(bringAppToFront));
    }
    // Journaled before the throw, so the call still shows up when it fails.
    void destroy() override
    {
        m_journal.append(QStringLiteral("tray.destroy"));
        if (failDestroy)
            throw std::runtime_error("tray gone");
    }

    QString failure;
    bool failDestroy = false;
    QList<engine::TrayMenuItem> menu;

private:
    QStringList &m_journal;
};

class FakeWindows final : public engine::WindowManagerPlugin
{
public:
    explicit FakeWindows(QStringList &journal)
        : m_journal(journal)
    { }

    void setPreventClose(bool prevent) override
    {
        preventClose = prevent;
        m_journal.append(QStringLiteral("window.preventClose %1").arg(prevent));
    }
    bool isPreventClose() const override { return preventClose; }
    void hide() override
    {
        visible = false;
        m_journal.append(QStringLiteral("window.hide"));
    }
    void show() override
    {
        visible = true;
        m_journal.append(QStringLiteral("window.show"));
    }
    void restore() override
    {
        minimized = false;
        m_journal.append(QStringLiteral("window.restore"));
    }
    void focus() override { m_journal.append(QStringLiteral("window.focus")); }
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }
    void destroy() override
    {
        visible = false;
        m_journal.append(QStringLiteral("window.destroy"));
    }

    // Tests set these directly to put the window in a state before driving the service.
    bool preventClose = false;
    bool visible = true;
    bool minimized = false;

private:
    QStringList &m_journal;
};

} // namespace

class TestTrayService : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Member order matters: dir comes before the paths built from it, journal before the fakes
        // that hold a reference to it, and service last because it is built from all of them.
        explicit Fixture(bool withIcon = true)
            : preferences(dir.filePath(QStringLiteral("prefs.json")))
            , iconPath(dir.filePath(QStringLiteral("app_icon.ico")))
            , tray(journal)
            , windows(journal)
            , service(&tray, &windows, clock, preferences, iconPath,
                  fixedFolder(dir.filePath(QStringLiteral("logs/Veyra"))))
        {
            // 1234 bytes, the size the init log line is checked for.
            if (withIcon) {
                QFile icon(iconPath);
                if (icon.open(QIODevice::WriteOnly))
                    icon.write(QByteArray(1234, 'i'));
            }
        }

        QStringList logLines() const
        {
            // With no log path the empty name fails to open, giving an empty list.
            QFile file(service.logFilePath().value_or(QString()));
            if (!file.open(QIODevice::ReadOnly))
                return {};
            QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            // Drops the empty piece that follows the final newline.
            lines.removeAll(QString());
            return lines;
        }

        QTemporaryDir dir;
        PreferenceStore preferences;
        QString iconPath;
        QStringList journal;
        test::FakeClock clock;
        FakeTray tray;
        FakeWindows windows;
        TrayService service;
    };

    // Runs what the service started without waiting (close handling, menu actions).
    static void settle() { QCoreApplication::processEvents(); }

private Q_SLOTS:
    // Closing must be intercepted before the icon and tooltip are set, and a second init adds
    // nothing to the journal.
    void initShowsIconTooltipAndMenuAfterPreventingClose()
    {
        Fixture f;
        DebugLogCapture capture;
        QSignalSpy errorChanges(&f.service, &TrayService::initErrorChanged);
        test::await(f.service.init());

        QCOMPARE(f.journal,
            (QStringList { QStringLiteral("window.preventClose 1"),
                QStringLiteral("tray.setIcon ") + f.iconPath,
                QStringLiteral("tray.setToolTip Veyra Veyra") }));
        // The third item is the separator, with empty id and label and the flags true and false.
        const QList<engine::TrayMenuItem> menu {
            { QStringLiteral("show_window"), QStringLiteral("显示主界面") },
            { QStringLiteral("hide_window"), QStringLiteral("隐藏到托盘") },
            { QString(), QString(), true, false },
            { QStringLiteral("quit_app"), QStringLiteral("退出") },
        };
        QCOMPARE(f.tray.menu, menu);
        QCOMPARE(f.service.initError(), std::nullopt);
        QCOMPARE(errorChanges.size(), 0);
        QCOMPARE(capture.lines(), QStringList { QStringLiteral("[tray] initialized") });

        const QStringList log = f.logLines();
        // The fake clock stands still, so every log line carries the same stamp.
        QCOMPARE(log.first(), QStringLiteral("2026-03-14T09:30:00.000 init start"));
        QVERIFY(log.contains(QStringLiteral("2026-03-14T09:30:00.000 icon path=%1 exists=true "
                                            "bytes=1234")
                                 .arg(f.iconPath)));
        QCOMPARE(
            log.last(), QStringLiteral("2026-03-14T09:30:00.000 init success initialized=true"));

        // A started service does not start again.
        f.journal.clear();
        test::await(f.service.init());
        QVERIFY(f.journal.isEmpty());
    }

    void initFailureIsPublishedLoggedAndLeavesCloseInterceptionOn_data()
    {
        QTest::addColumn<bool>("withIcon");
        QTest::addColumn<QString>("trayFailure");
        // "%1" stands for the icon path and is filled in below.
        QTest::addColumn<QString>("expectedError"); // "%1" stands for the icon path
        QTest::newRow("icon file missing")
            << false << QString() << QStringLiteral("托盘图标文件不存在：%1");
        QTest::newRow("no system tray") << true << QStringLiteral("no system tray is available")
                                        << QStringLiteral("no system tray is available");
    }

    void initFailureIsPublishedLoggedAndLeavesCloseInterceptionOn()
    {
        QFETCH(bool, withIcon);
        QFETCH(QString, trayFailure);
        QFETCH(QString, expectedError);
        Fixture f(withIcon);
        f.tray.failure = trayFailure;
        // Filled in only where the row expects a path.
        const QString error = expectedError.contains(QLatin1String("%1"))
            ? expectedError.arg(f.iconPath)
            : expectedError;
        DebugLogCapture capture;
        QSignalSpy errorChanges(&f.service, &TrayService::initErrorChanged);
        test::await(f.service.init());

        QCOMPARE(f.service.initError(), std::optional(error));
        QCOMPARE(errorChanges.size(), 1);
        // Close interception stays on after a failed init; the next slots show that a close then
        // ends the program.
        QVERIFY(f.windows.preventClose);
        // Init stopped before the tooltip was set.
        QVERIFY(!f.journal.contains(QStringLiteral("tray.setToolTip Veyra Veyra")));
        QCOMPARE(capture.lines(), QStringList { QStringLiteral("[tray] init failed: ") + error });
        QCOMPARE(f.logLines().last(),
            QStringLiteral("2026-03-14T09:30:00.000 init failed error=") + error);
        if (!withIcon)
            QVERIFY(f.logLines().contains(
                QStringLiteral("2026-03-14T09:30:00.000 icon path=%1 exists=false bytes=0")
                    .arg(f.iconPath)));

        // A failed start may be tried again; the error clears while it runs.
        f.tray.failure.clear();
        // An empty file is created; the icon only has to exist for this init to succeed.
        if (!withIcon) {
            QFile icon(f.iconPath);
            QVERIFY(icon.open(QIODevice::WriteOnly));
        }
        test::await(f.service.init());
        QCOMPARE(f.service.initError(), std::nullopt);
    }

    void closeHidesToTrayWhilePreferenceOnOrUnreadable_data()
    {
        QTest::addColumn<std::optional<Json>>("stored");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::newRow("not stored") << std::optional<Json>() << QStringList {};
        QTest::newRow("on") << std::optional<Json>(true) << QStringList {};
        // A stored value that is not a boolean is logged and then treated as on.
        QTest::newRow("unreadable")
            << std::optional<Json>("yes")
            << QStringList { QStringLiteral("[tray] load close preference failed: "
                                            "tray_minimize_on_close is not a boolean") };
    }

    void closeHidesToTrayWhilePreferenceOnOrUnreadable()
    {
        QFETCH(std::optional<Json>, stored);
        QFETCH(QStringList, expectedLines);
        Fixture f;
        if (stored)
            QVERIFY(f.preferences.apply({ { QStringLiteral("tray_minimize_on_close"), stored } }));
        test::await(f.service.init());
        f.journal.clear();
        DebugLogCapture capture;

        // Emitted directly on the fake, as the window plugin would.
        Q_EMIT f.windows.closeRequested();
        settle();

        // Only a hide: the window is neither destroyed nor shown again.
        QCOMPARE(f.journal, QStringList { QStringLiteral("window.hide") });
        QCOMPARE(capture.lines(), expectedLines);
        QCOMPARE(f.logLines().last(),
            QStringLiteral("2026-03-14T09:30:00.000 window close -> hide to tray"));
    }

    void closeWithPreferenceOffDestroysIconThenWindowOnce()
    {
        Fixture f;
        // Saved and read back, so the preference is known to be off before init.
        QVERIFY(test::await(saveTrayMinimizeOnClose(false, f.preferences)));
        QVERIFY(!test::await(loadTrayMinimizeOnClose(f.preferences)));
        test::await(f.service.init());
        f.journal.clear();

        // Two close requests plus a quit still destroy the icon and then the window only once.
        Q_EMIT f.windows.closeRequested();
        Q_EMIT f.windows.closeRequested();
        settle();
        test::await(f.service.quit());

        QCOMPARE(f.journal,
            (QStringList { QStringLiteral("tray.destroy"), QStringLiteral("window.destroy") }));
    }

    // Without an icon to bring it back, a window hidden on close would be lost to the user.
    void closeAfterAFailedStartEndsTheProgram()
    {
        // No icon file, so init fails and no icon is left to restore a hidden window.
        Fixture f(false);
        test::await(f.service.init());
        QVERIFY(f.service.initError());
        f.journal.clear();

        Q_EMIT f.windows.closeRequested();
        settle();

        QCOMPARE(f.journal,
            (QStringList { QStringLiteral("tray.destroy"), QStringLiteral("window.destroy") }));
    }

    void quitRunsDestructionOnceAndReachesTheWindowWhenTheIconFails()
    {
        Fixture f;
        test::await(f.service.init());
        f.journal.clear();
        f.tray.failDestroy = true;
        DebugLogCapture capture;

        // Quit from the menu, then quit() and a close request: one destruction in all, and the
        // icon's failure does not stop the window's.
        Q_EMIT f.tray.menuItemClicked(QStringLiteral("quit_app"));
        settle();
        test::await(f.service.quit());
        Q_EMIT f.windows.closeRequested();
        settle();

        QCOMPARE(f.journal,
            (QStringList { QStringLiteral("tray.destroy"), QStringLiteral("window.destroy") }));
        QCOMPARE(
            capture.lines(), QStringList { QStringLiteral("[tray] destroy failed: tray gone") });
    }

    void doublePressTogglesTheWindow_data()
    {
        QTest::addColumn<QList<int>>("gapsMs"); // before each press after the first
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("single press") << QList<int> {} << QStringList {};
        // Presses up to 500 ms apart count as a double press; 501 ms does not.
        QTest::newRow("500 ms apart")
            << QList<int> { 500 } << QStringList { QStringLiteral("window.hide") };
        QTest::newRow("501 ms apart") << QList<int> { 501 } << QStringList {};
        QTest::newRow("three quick presses")
            << QList<int> { 100, 100 } << QStringList { QStringLiteral("window.hide") };
        // A press that completes a pair does not start the next one: presses 1-2 hide the window
        // and presses 3-4 show and focus it.
        QTest::newRow("four quick presses")
            << QList<int> { 100, 100, 100 }
            << QStringList { QStringLiteral("window.hide"), QStringLiteral("window.show"),
                   QStringLiteral("window.focus") };
        // The 900 ms gap pairs nothing, then the next 200 ms gap completes a pair and hides.
        QTest::newRow("slow then quick")
            << QList<int> { 900, 200 } << QStringList { QStringLiteral("window.hide") };
    }

    void doublePressTogglesTheWindow()
    {
        QFETCH(QList<int>, gapsMs);
        QFETCH(QStringList, expected);
        Fixture f;
        test::await(f.service.init());
        f.journal.clear();

        Q_EMIT f.tray.mouseDown();
        for (int gap : gapsMs) {
            // The fake clock moves only here, so the gaps are exact.
            f.clock.advance(std::chrono::milliseconds(gap));
            Q_EMIT f.tray.mouseDown();
        }
        settle();
        QCOMPARE(f.journal, expected);
    }

    void menuAndRightPressDriveTheWindow()
    {
        Fixture f;
        test::await(f.service.init());
        f.windows.visible = false;
        f.windows.minimized = true;
        f.journal.clear();

        // A right press pops the menu up with bringAppToFront true.
        Q_EMIT f.tray.rightMouseDown();
        // A minimized window is restored before it is shown and focused.
        Q_EMIT f.tray.menuItemClicked(QStringLiteral("show_window"));
        settle();
        Q_EMIT f.tray.menuItemClicked(QStringLiteral("hide_window"));
        settle();

        QCOMPARE(f.journal,
            (QStringList { QStringLiteral("tray.popUp 1"), QStringLiteral("window.restore"),
                QStringLiteral("window.show"), QStringLiteral("window.focus"),
                QStringLiteral("window.hide") }));
    }

    void logFolderFollowsLocalAppData()
    {
        QTemporaryDir temp;
        const ScopedEnv tempFolder("XDG_RUNTIME_DIR", QFile::encodeName(temp.path()));
        {
            const ScopedEnv local("LOCALAPPDATA", QByteArray("/somewhere/Local"));
            // With LOCALAPPDATA set, the log folder is Veyra under it.
            QCOMPARE(TrayService::defaultLogFolder(), QStringLiteral("/somewhere/Local/Veyra"));
        }

        const ScopedEnv noLocal("LOCALAPPDATA", std::nullopt);
        const QString privateFolder = temp.filePath(QStringLiteral("veyra"));
        // Without it, the folder is Veyra under a "veyra" folder in XDG_RUNTIME_DIR.
        QCOMPARE(TrayService::defaultLogFolder(), privateFolder + QStringLiteral("/Veyra"));
        // 0x7700 holds Qt's owner and user read, write and execute bits, so anything left after
        // masking would be group or other access.
        QCOMPARE(QFileInfo(privateFolder).permissions() & ~QFile::Permissions(0x7700),
            QFile::Permissions());
    }

    // Another user's links wherever the private folder belongs, and no profile folder to make one
    // in: the log goes nowhere rather than to them.
    void logWithoutAPrivateFolderIsDropped()
    {
        QTemporaryDir temp;
        QTemporaryDir theirs;
        const ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", QFile::encodeName(temp.path()));
        const ScopedEnv cacheFolder("XDG_CACHE_HOME", QFile::encodeName(temp.path()));
        const ScopedEnv home("HOME", QFile::encodeName(temp.path()));
        const ScopedEnv noLocal("LOCALAPPDATA", std::nullopt);
        const ScopedEnv dataFolder(
            "XDG_DATA_HOME", QFile::encodeName(temp.filePath(QStringLiteral("data"))));
        // Both candidate names for the private folder are links into another folder.
        QVERIFY(QFile::link(theirs.path(), temp.filePath(QStringLiteral("veyra"))));
        QVERIFY(QFile::link(theirs.path(), temp.filePath(QStringLiteral(".veyra"))));
        // A file where the data folder should be, so no profile folder can be made there.
        QFile notAFolder(temp.filePath(QStringLiteral("data")));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        Fixture f;
        // A second service built on the fixture's fakes but using the default folder lookup; the
        // fixture's own service is never started.
        TrayService service(&f.tray, &f.windows, f.clock, f.preferences, f.iconPath,
            &TrayService::defaultLogFolder);
        DebugLogCapture capture;

        test::await(service.init());

        QCOMPARE(service.initError(), std::nullopt);
        QCOMPARE(service.logFilePath(), std::nullopt);
        // Nothing was written through the links.
        QVERIFY(QDir(theirs.path()).isEmpty());
        QCOMPARE(capture.lines().first(),
            QStringLiteral("[tray] write log failed: no private folder for the log"));
        // The missing log is reported, and init still succeeds.
        QCOMPARE(capture.lines().last(), QStringLiteral("[tray] initialized"));
    }

    void unwritableLogIsReportedAndIgnored()
    {
        Fixture f;
        // A file where the log folder should be.
        QFile blocker(f.dir.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // "blocked" is a file, so the log folder under it cannot be made.
        TrayService service(&f.tray, &f.windows, f.clock, f.preferences, f.iconPath,
            fixedFolder(f.dir.filePath(QStringLiteral("blocked/Veyra"))));
        DebugLogCapture capture;
        test::await(service.init());
        QCOMPARE(service.initError(), std::nullopt);
        QVERIFY(!capture.lines().isEmpty());
        // The log failure comes first and init still finishes without an error.
        QVERIFY(capture.lines().first().startsWith(QLatin1String("[tray] write log failed: ")));
        QCOMPARE(capture.lines().last(), QStringLiteral("[tray] initialized"));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestTrayService)
#include "tst_tray_service.moc"
