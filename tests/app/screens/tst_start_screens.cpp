/*
 * Checks the start-up path, where the app shell opens on the splash and then replaces it with the
 * sign-in or main screen depending on the stored account. The tests look at what happens around
 * that step: an update prompt held over the splash, a gate overlay surviving the route change, and
 * damaged or unreadable preference files. Other tests cover profile-folder lock problems reported
 * with the system's cause, stored display choices reaching the widget tree, a stored dark theme
 * fading in after the first frame, and tray hint and disk-full notices. Each test builds a run
 * with newRun over the fixture's install, and cleanup settles the fixture before it releases the
 * run and stops the fixture.
 */
#include "desktop/profile_lock.h"
#include "screens/main/chats_tab.h"
#include "screens/main/main_screen.h"
#include "screens/splash/splash_screen.h"
#include "screens/update/update_dialog_page.h"
#include "shell_harness.h"
#include "support/child.h"
#include "support/failing_locks.h"
#include "support/fake_clock.h"
#include "support/held_to_file_modes.h"
#include "support/metatypes.h"
#include "support/settle.h"
#include "support/suite.h"
#include "support/tiny_disk.h"
#include "utils/debug_log.h"
#include "utils/file_write.h"
#include "widgets/notice_host.h"
#include "widgets/overlay_layer.h"
#include "widgets/spinner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <optional>

using namespace veyra;
using namespace veyra::test;
using namespace std::chrono_literals;

class StartScreensTest : public AppStateTestBase
{
    Q_OBJECT

private Q_SLOTS:
    void init() { startFixture(); }
    void cleanup()
    {
        // A request still on its way would leave its task suspended for ever.
        if (m_fixture)
            m_fixture->settle();
        // The run is dropped only after the fixture has settled.
        m_run.reset();
        stopFixture();
    }

    void withoutStoredAccountTheSignInScreenReplacesTheSplash()
    {
        ShellRun &run = newRun();
        // The timer starts before run.start so that elapsed covers the whole pause.
        QElapsedTimer clock;
        clock.start();
        run.start();
        // Right after the start, the splash is the current page.
        QVERIFY(run.currentAs<SplashScreen>());
        QVERIFY(run.waitForPage<LoginScreen>());
        // The pause before the update check lies between the store's start and the route.
        QVERIFY(clock.elapsed() >= SplashScreen::kUpdateCheckPause.count());
        // Sign-in replaces the splash instead of stacking on it, leaving exactly one page.
        QCOMPARE(run.app().navigator()->pages().size(), 1);
    }

    void withStoredAccountTheMainScreenShowsTheConversations()
    {
        // A stored sign-in sends the start to the main screen.
        install().storeSignIn(kAlice);
        ShellRun &run = newRun();
        run.start();
        QVERIFY(run.waitForPage<MainScreen>());
        VEYRA_CHILD(chats, ChatsTab, run.currentPage(), QStringLiteral("chatsTab"));
        // Waits until the chats tab's row model has at least one conversation.
        QVERIFY(waitUntil([&] { return chats->rows()->rowCount() > 0; }));
        QCOMPARE(run.app().navigator()->pages().size(), 1);
    }

    void storedAccountWhoseProfileFailsSignsOutToTheSignInScreen()
    {
        install().storeSignIn(kAlice);
        // The stored tokens are replaced with stale ones, so the profile fetch made at start
        // fails.
        test::await(install().storedAccount().saveTokens(
            QStringLiteral("stale-access"), QStringLiteral("stale-refresh")));
        ShellRun &run = newRun();
        run.start();
        QVERIFY(run.waitForPage<LoginScreen>());
        // Signing out removed the stored token.
        QCOMPARE(install().storedToken(), std::nullopt);
    }

    void updatePromptIsAnsweredBeforeTheRouteIsReplaced()
    {
        ShellRun &run = newRun();
        // The update check finds version 9.9.9 with a note, and the third field is left empty.
        run.offer = UpdateOffer { QStringLiteral("9.9.9"), QStringLiteral("faster"), std::nullopt };
        run.start();
        auto *overlay = run.app().navigator()->overlay();
        QVERIFY(waitUntil([&] { return qobject_cast<UpdateDialogPage *>(overlay->topOverlay()); }));
        // The splash stays while the prompt is open, its spinner standing still beneath it.
        QVERIFY(test::settle());
        QVERIFY(run.currentAs<SplashScreen>());
        auto *spinner = run.currentPage()->findChild<Spinner *>(QStringLiteral("splashSpinner"));
        QVERIFY(spinner && spinner->isVisible());
        // The spinner is shown but not turning while the prompt is open.
        QVERIFY(!spinner->isTurning());
        auto *later
            = overlay->topOverlay()->findChild<QPushButton *>(QStringLiteral("laterButton"));
        QVERIFY(later);
        // Answering "later" lets the start go on, and the overlay is empty afterwards.
        QTest::mouseClick(later, Qt::LeftButton);
        QVERIFY(run.waitForPage<LoginScreen>());
        QVERIFY(overlay->isEmpty());
    }

    void aGateDialogAboveTheSplashStaysOnTopOfTheNewRoute()
    {
        ShellRun &run = newRun();
        run.start();
        // A plain widget added to the overlay while the splash shows must still be the top overlay
        // after sign-in replaces the splash.
        auto *gateDialog = new QWidget;
        gateDialog->setObjectName(QStringLiteral("gateDialog"));
        run.app().navigator()->overlay()->add(gateDialog);
        QVERIFY(run.waitForPage<LoginScreen>());
        QCOMPARE(run.app().navigator()->overlay()->topOverlay(), gateDialog);
        QCOMPARE(run.app().navigator()->pages().size(), 1);
    }

    void damagedPreferenceFileIsSetAsideAndTheStartGoesOn()
    {
        const QString file = install().prefs().filePath();
        {
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            // The JSON is cut off partway through, so the file cannot be parsed.
            damaged.write("{\"settings_dark_mode\": tr");
        }
        // Log lines are captured from here, so the message written during the reload can be
        // checked.
        DebugLogCapture log;
        // Reloading makes the store read the damaged file.
        install().prefs().reload();
        ShellRun &run = newRun();
        run.start();
        QVERIFY(run.waitForPage<LoginScreen>());
        // The damaged file is set aside in the same folder under its name plus ".corrupt-*", and
        // exactly one such file must exist.
        const QStringList aside = QFileInfo(file).dir().entryList(
            { QFileInfo(file).fileName() + QStringLiteral(".corrupt-*") }, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY(log.lines().join('\n').contains(QStringLiteral("unreadable preference file")));
    }

    // A profile whose preference file cannot be read is said at start, in place of the tray hint.
    void anUnreadableProfileIsSaidAtStart()
    {
        // A store on its own path whose reader always fails with "Permission denied", so no real
        // file is read.
        PreferenceStore unreadable(
            install().prefs().filePath() + QStringLiteral(".unreadable"), [](const QString &) {
                return PreferenceStore::FileRead { PreferenceStore::FileRead::Outcome::Failed, {},
                    QStringLiteral("Permission denied") };
            });
        ShellRun &run = newRun();
        run.preferences = &unreadable;
        VeyraApp &app = run.start();
        // The notice is checked only after the tray has started once.
        QVERIFY(waitUntil([&] { return run.trayStarts == 1; }));
        NoticeHost *notices = app.messengerKey().currentState();
        QVERIFY(waitUntil([&] { return notices->isShowingNotice(); }));
        // The notice opens with the fixed Chinese wording and also carries the reader's error
        // text.
        QVERIFY2(notices->noticeText().startsWith(QStringLiteral("无法读取配置文件")),
            qPrintable(notices->noticeText()));
        QVERIFY(notices->noticeText().contains(QStringLiteral("Permission denied")));
        QVERIFY(run.waitForPage<LoginScreen>());
    }

    // What keeps the profile's folder from being written is named as the system found it; a
    // second Veyra is spoken of only where the file system cannot keep one out.
    void aProfileFolderProblemIsSaidWithItsCause_data()
    {
        // setup chooses how the folder is broken, and error is the errno whose system text the
        // notice must carry.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("error");
        QTest::newRow("folder that cannot be written")
            << "closed" << QStringLiteral("没有写入配置文件夹的权限") << EACCES;
        QTest::newRow("full disk") << "full" << QStringLiteral("磁盘空间不足") << ENOSPC;
        QTest::newRow("file system without locks")
            << "no locks" << QStringLiteral("配置文件夹所在的文件系统不支持文件锁") << ENOLCK;
    }

    void aProfileFolderProblemIsSaidWithItsCause()
    {
        QFETCH(QString, setup);
        QFETCH(QString, said);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("profile"));
        // 0x7700 gives read, write and execute to both the owner and the user.
        QVERIFY(QDir().mkdir(folder, QFile::Permissions(0x7700)));
        if (setup == QLatin1String("closed"))
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // ProfileLock works in this folder until the guard below points it elsewhere.
        ProfileLock::useFolder(folder);
        // On exit the lock is moved to an unused folder and full owner permissions come back, so
        // QTemporaryDir can remove the folder.
        const auto letGo = qScopeGuard([&] {
            ProfileLock::useFolder(dir.filePath(QStringLiteral("unused")));
            QFile::setPermissions(folder, QFile::Permissions(0x7700));
        });
        {
            // Each condition is set up only for the life of this block, around the lock attempt.
            const HeldToFileModes asAnyAccount;
            std::optional<FailingLocks> noLocks;
            if (setup == QLatin1String("no locks"))
                noLocks.emplace();
            std::optional<TinyDisk> fullDisk;
            if (setup == QLatin1String("full"))
                fullDisk.emplace(0);
            // tryTake still returns true; the problem is then reported as a notice at start.
            QVERIFY(ProfileLock::tryTake());
        }
        // The system's words as the toolkit gave them then, in the language it had.
        const QString words = qt_error_string(error);

        ShellRun &run = newRun();
        VeyraApp &app = run.start();
        QVERIFY(waitUntil([&] { return run.trayStarts == 1; }));
        NoticeHost *notices = app.messengerKey().currentState();
        QVERIFY(waitUntil([&] { return notices->isShowingNotice(); }));
        const QString text = notices->noticeText();
        QVERIFY2(text.startsWith(said), qPrintable(text));
        QVERIFY2(text.contains(words), qPrintable(text));
        // The warning about two Veyra windows appears only in the "no locks" row.
        QCOMPARE(text.contains(QStringLiteral("请勿同时打开两个 Veyra")),
            setup == QLatin1String("no locks"));
        QVERIFY(run.waitForPage<LoginScreen>());
    }

    void storedDisplayChoicesReachTheTree()
    {
        // Dark mode, font level 3 and the unknown language code "xx" are stored before the start.
        QVERIFY(install().prefs().setBool(QStringLiteral("settings_dark_mode"), true));
        QVERIFY(install().prefs().setInt(QStringLiteral("settings_font_size_level"), 3));
        QVERIFY(
            install().prefs().setString(QStringLiteral("settings_language"), QStringLiteral("xx")));
        ShellRun &run = newRun();
        VeyraApp &app = run.start();
        QVERIFY(waitUntil([&] { return VeyTheme::brightnessAt(&app) == Brightness::Dark; }));
        // Level 3 must give a text scale of 1.3 at the current page, and bodyMedium's line height
        // must be 1.7.
        QVERIFY(waitUntil([&] { return VeyTheme::textScaleAt(run.currentPage()) == 1.3; }));
        QCOMPARE(VeyTheme::of(run.currentPage())->textTheme.bodyMedium.height, 1.7);
        // The unknown code "xx" ends with a Chinese locale.
        QCOMPARE(app.locale().language(), QLocale::Chinese);
        QVERIFY(run.waitForPage<LoginScreen>());
    }

    // The first frame is light; a stored dark theme fades in over it after that frame.
    void storedDarkThemeFadesInAfterTheFirstFrame()
    {
        QVERIFY(install().prefs().setBool(QStringLiteral("settings_dark_mode"), true));
        // The hook stores the action instead of running it, so the test decides when the first
        // frame has passed.
        ShellServices services = newRun().services();
        std::function<void()> afterFirstFrame;
        services.afterFirstFrame
            = [&](std::function<void()> action) { afterFirstFrame = std::move(action); };
        // The app is built straight from the services, not through run.start.
        VeyraApp app(services);
        app.resize(900, 700);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(afterFirstFrame);
        // Until the hook runs, the tree is light even though the store already holds dark.
        QCOMPARE(VeyTheme::brightnessAt(&app), Brightness::Light);
        QCOMPARE(app.stores().appState().display().themeMode(), Brightness::Dark);

        // Running the action applies dark at once and adds a fade overlay, which is expected to
        // remove itself.
        afterFirstFrame();
        QCOMPARE(VeyTheme::brightnessAt(&app), Brightness::Dark);
        QVERIFY(app.findChild<QWidget *>(QStringLiteral("themeFadeOverlay")));
        QVERIFY(waitUntil(
            [&] { return !app.findChild<QWidget *>(QStringLiteral("themeFadeOverlay")); }));
    }

    void trayHint_data()
    {
        // An empty failure means the tray starts; a value is the reason the tray fails.
        QTest::addColumn<std::optional<QString>>("failure");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("shownAgain");
        QTest::newRow("tray started")
            << std::optional<QString>()
            << QStringLiteral("Veyra已最小化到托盘，看不到图标请点任务栏 ^ "
                              "展开并把它拖到任务栏")
            << false;
        QTest::newRow("tray failed") << std::optional<QString>(QStringLiteral("no system tray"))
                                     << QStringLiteral("托盘图标创建失败：no system tray") << true;
    }
    void trayHint()
    {
        QFETCH(std::optional<QString>, failure);
        QFETCH(QString, hint);
        QFETCH(bool, shownAgain);
        // Two starts share one install. The first always shows the hint; the second shows it only
        // when the tray failed, because a successful start stores kTrayHintShownKey.
        for (int start = 0; start < 2; ++start) {
            ShellRun &run = newRun();
            run.trayFailure = failure;
            VeyraApp &app = run.start();
            QVERIFY(waitUntil([&] { return run.trayStarts == 1; }));
            NoticeHost *notices = app.messengerKey().currentState();
            // For "tray started", start 0 gives true and start 1 gives false; for "tray failed",
            // both starts give true.
            const bool expected = start == 0 || shownAgain;
            QCOMPARE(notices->isShowingNotice(), expected);
            if (expected)
                QCOMPARE(notices->noticeText(), hint);
            // The mark is stored only when the tray started.
            QCOMPARE(install().prefs().getBool(VeyraApp::kTrayHintShownKey).value_or(false),
                !failure.has_value());
            QVERIFY(run.waitForPage<LoginScreen>());
            // The run is stopped before the next pass replaces it.
            run.stop();
        }
    }

    // A disk found full, before the start or by the hint's own mark, is told beside the tray
    // hint: each stays its own ten seconds.
    void aFullDiskIsToldBesideTheTrayHint_data()
    {
        QTest::addColumn<bool>("fullBeforeTheStart");
        QTest::newRow("full before the start") << true;
        QTest::newRow("filling during the start") << false;
    }
    void aFullDiskIsToldBesideTheTrayHint()
    {
        QFETCH(bool, fullBeforeTheStart);
        // The remembered disk-full state is cleared here and in the guard, so it does not carry
        // over between tests.
        FileWrites::forgetDiskFull();
        // With a fake clock, the notices' time on screen is stepped by hand.
        FakeClock clock;
        ShellRun &run = newRun();
        run.clock = &clock;
        const auto stop = qScopeGuard([&] {
            run.stop();
            FileWrites::forgetDiskFull();
        });
        std::optional<TinyDisk> disk;
        // The disk is full from here on.
        disk.emplace(0);
        if (fullBeforeTheStart) {
            // In the "before" row a write fails ahead of the start and the disk is then freed; in
            // the other row the disk stays full, so the hint's own mark cannot be written.
            QVERIFY(!install().prefs().setBool(QStringLiteral("settings_dark_mode"), false));
            disk.reset();
        }
        VeyraApp &app = run.start();
        QVERIFY(waitUntil([&] { return run.trayStarts == 1; }));
        NoticeHost *notices = app.messengerKey().currentState();
        const QStringList both { FileWrites::diskFullNotice(),
            QStringLiteral("Veyra已最小化到托盘，看不到图标请点任务栏 ^ 展开并把它拖到任务栏") };
        // Both notices must be shown at the same time.
        QVERIFY(waitUntil([&] { return notices->noticeTexts().size() == 2; }));
        QStringList seen = notices->noticeTexts();
        QCOMPARE(seen.size(), 2);
        // Both lists are sorted because the order of the notices is not fixed.
        seen.sort();
        QStringList expected = both;
        expected.sort();
        QCOMPARE(seen, expected);
        disk.reset();
        // One millisecond short of kTrayHintDuration both notices remain; the next millisecond
        // removes them both.
        clock.advance(std::chrono::milliseconds(VeyraApp::kTrayHintDuration) - 1ms);
        QCOMPARE(notices->noticeTexts().size(), 2);
        clock.advance(1ms);
        QVERIFY(!notices->isShowingNotice());
        QVERIFY(run.waitForPage<LoginScreen>());
    }

private:
    // Builds the new run over the same install before the assignment drops any previous run.
    ShellRun &newRun()
    {
        m_run = std::make_unique<ShellRun>(install());
        return *m_run;
    }

    std::unique_ptr<ShellRun> m_run;
};

VEYRA_TEST_MAIN(StartScreensTest)
#include "tst_start_screens.moc"
