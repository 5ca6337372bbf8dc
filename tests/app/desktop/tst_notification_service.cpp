/*
 * Tests NotificationService.showMessageNotification and isEnabled against fakes instead of the
 * real desktop. A RecordingNativeTable, bound through WindowsNative, records taskbar flashes. A
 * FakeShell, installed through WindowsToast, records each toast run with its mode, title, body and
 * launch link. A PreferenceStore holds the notification switch. init rebuilds all three before
 * every case, so each case starts with one window, empty records and a new preference file. Each
 * case awaits the service's future, then checks the flash count, the captured debug log and the
 * shell runs.
 */
#include "desktop/notification_service.h"
#include "desktop/windows_native.h"
#include "desktop/windows_toast.h"
#include "fake_shell.h"
#include "recording_native_table.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "utils/debug_log.h"
#include "utils/preference_store.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace veyra;
using veyra::test::FakeShell;
using veyra::test::RecordingNativeTable;

namespace {

// Preference key that decides whether NotificationService shows anything unless the caller forces
// it.
const QString kSwitch = QStringLiteral("settings_notifications_enabled");
// The whole debug log expected when the flash finds the window set up in init; cases compare the
// full list of lines against it, so any extra line fails.
const QString kFlashedLine
    = QStringLiteral("[NotificationService] Windows 提示: flashed=true 任务栏闪烁已触发 "
                     "windowSource=EnumWindows");

} // namespace

class TestNotificationService : public QObject
{
    Q_OBJECT

    QTemporaryDir work;
    // Number of cases run so far, used to give each case its own shell and preference file names
    // under work.
    int cases = 0;
    // Handed to WindowsToast::useShell together with each new fake shell; it lives as long as the
    // test object.
    test::FakeClock clock;
    std::unique_ptr<RecordingNativeTable> table;
    std::unique_ptr<FakeShell> shell;
    std::unique_ptr<PreferenceStore> preferences;

private Q_SLOTS:
    // The directory is made before the variable points at it, so anything placed under the runtime
    // dir lands inside work and goes away with it.
    void initTestCase()
    {
        QDir().mkpath(work.filePath(QStringLiteral("tmp")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.filePath(QStringLiteral("tmp"))));
    }

    void init()
    {
        // Bumped first so the names built below differ from every earlier case; a reused name
        // would carry over an old shell's records or stored preferences.
        ++cases;
        table = std::make_unique<RecordingNativeTable>();
        // A single visible window owned by this process, which the flash path finds;
        // hiddenWindowStillGetsItsToast replaces it with a hidden one.
        table->windows = { { 11, true, table->ownPid } };
        // Rebound on every case because the previous table was just destroyed.
        WindowsNative::useBinder(table->binder());
        shell = std::make_unique<FakeShell>(
            work.filePath(QStringLiteral("shell-%1").arg(cases)), QStringLiteral("exit 0"));
        // Re-pointed on every case because the previous FakeShell was destroyed by the assignment
        // above.
        WindowsToast::useShell(shell->program(), clock);
        preferences = std::make_unique<PreferenceStore>(
            work.filePath(QStringLiteral("prefs-%1.json").arg(cases)));
    }

    // Each row gives the inputs (body, title, optional chat id and payload), then the title, body
    // and launch link the toast must show. A null QString leaves an option unset, while an empty
    // one sets it to an empty value.
    void toastTextsAndLaunchLink_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("shownBody");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("launch");

        // 100 units is the longest body shown unchanged, according to the rows below.
        const QString hundred(100, QLatin1Char('a'));
        // A single emoji made of two UTF-16 units (a surrogate pair), so the cut rows can show
        // that the limit counts UTF-16 units and never splits the pair.
        const QString emoji = QStringLiteral("😀");
        // A null text stands for an absent one.
        QTest::newRow("chat message") << "你好"
                                      << "Ann"
                                      << "c42" << QString() << "你好"
                                      << "Ann"
                                      << "veyra://chat/c42";
        // The chat id goes into the link exactly as given, with its slash, space and question mark
        // left unescaped.
        QTest::newRow("chat id as given") << "x"
                                          << "Ann"
                                          << "a/b c?d" << QString() << "x"
                                          << "Ann"
                                          << "veyra://chat/a/b c?d";
        // A non-empty payload replaces the chat link as the launch target.
        QTest::newRow("card link wins") << "x"
                                        << "Ann"
                                        << "c42"
                                        << "veyra://consult?p=1"
                                        << "x"
                                        << "Ann"
                                        << "veyra://consult?p=1";
        // Same inputs as "card link wins" except for the empty payload, which falls back to the
        // chat link.
        QTest::newRow("empty payload counts as absent") << "x"
                                                        << "Ann"
                                                        << "c42"
                                                        << ""
                                                        << "x"
                                                        << "Ann"
                                                        << "veyra://chat/c42";
        // With neither a chat id nor a payload, the link falls back to the message center; an
        // empty chat id, in the next row, does the same.
        QTest::newRow("nothing to open") << "x"
                                         << "Ann" << QString() << QString() << "x"
                                         << "Ann"
                                         << "veyra://msgcenter";
        QTest::newRow("empty chat id") << "x"
                                       << "Ann"
                                       << "" << QString() << "x"
                                       << "Ann"
                                       << "veyra://msgcenter";
        // An empty title is replaced by a fixed default title.
        QTest::newRow("empty title") << "x"
                                     << "" << QString() << QString() << "x"
                                     << "新消息"
                                     << "veyra://msgcenter";
        QTest::newRow("100 units shown whole")
            << hundred << "t" << QString() << QString() << hundred << "t"
            << "veyra://msgcenter";
        // 101 units: the first 100 are kept and "..." is appended.
        QTest::newRow("101 units cut") << hundred + "b"
                                       << "t" << QString() << QString() << hundred + "..."
                                       << "t"
                                       << "veyra://msgcenter";
        // 99 'a's plus the emoji fill units 99 and 100, so a 100-unit cut would split the pair;
        // the emoji is dropped whole, leaving 99 units before "...".
        QTest::newRow("emoji across the cut stays whole")
            << QString(99, QLatin1Char('a')) + emoji + "tail"
            << "t" << QString() << QString() << QString(99, QLatin1Char('a')) + "..."
            << "t"
            << "veyra://msgcenter";
        // 98 'a's plus the emoji come to exactly 100 units, so the emoji fits and is kept ahead of
        // "...".
        QTest::newRow("emoji before the cut kept")
            << QString(98, QLatin1Char('a')) + emoji + "tail"
            << "t" << QString() << QString() << QString(98, QLatin1Char('a')) + emoji + "..."
            << "t"
            << "veyra://msgcenter";
    }

    void toastTextsAndLaunchLink()
    {
        QFETCH(QString, body);
        QFETCH(QString, title);
        QFETCH(QString, chatId);
        QFETCH(QString, payload);
        QFETCH(QString, shownBody);
        QFETCH(QString, shownTitle);
        QFETCH(QString, launch);

        NotificationService service(*preferences);
        MessageNotificationOptions options;
        // Set only when non-null, so a row's null means "not given" while "" still reaches the
        // service as an empty value.
        if (!chatId.isNull())
            options.chatId = chatId;
        if (!payload.isNull())
            options.payload = payload;
        // Every row expects the same output regardless of this large count, so the unread count
        // changes none of the compared title, body or link.
        options.unreadCount = 99999;
        // Created just before the call, so only lines logged by this notification are compared.
        DebugLogCapture log;
        test::await(service.showMessageNotification(body, title, options));

        QCOMPARE(table->flashes.size(), size_t(1));
        QCOMPARE(log.lines(), QStringList { kFlashedLine });
        const QList<FakeShell::Run> runs = shell->runs();
        // The fresh shell first sees a setup run, then the toast run, so the toast's texts are
        // read from index 1.
        QCOMPARE(shell->modes(), QStringList({ "setup", "toast" }));
        QCOMPARE(runs[1].title, shownTitle);
        QCOMPARE(runs[1].body, shownBody);
        QCOMPARE(runs[1].launch, launch);
    }

    // Each row gives the stored preference as JSON, the force option, and whether the notification
    // appears.
    void notificationSwitch_data()
    {
        QTest::addColumn<QString>("stored"); // JSON of the stored value; empty for none
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("shown");

        QTest::newRow("absent") << "" << false << true;
        QTest::newRow("on") << "true" << false << true;
        QTest::newRow("off") << "false" << false << false;
        QTest::newRow("off, forced") << "false" << true << true;
        // Only a stored false turns notifications off; a missing value or any other JSON counts as
        // on.
        QTest::newRow("not a boolean counts as on") << "\"no\"" << false << true;
    }

    void notificationSwitch()
    {
        QFETCH(QString, stored);
        QFETCH(bool, force);
        QFETCH(bool, shown);

        // For the "absent" row nothing is written, so the store lacks the key entirely.
        if (!stored.isEmpty())
            QVERIFY(preferences->apply({ { kSwitch, Json::parse(stored.toStdString()) } }));
        NotificationService service(*preferences);
        // isEnabled agrees with the rows: false only for a stored "false".
        QCOMPARE(test::await(service.isEnabled()), stored != QLatin1String("false"));
        DebugLogCapture log;
        MessageNotificationOptions options;
        // With force set, a notification is shown even when the switch is off.
        options.force = force;
        test::await(service.showMessageNotification(
            QStringLiteral("好友申请来自 Ann"), QStringLiteral("好友申请"), options));

        // When not shown, nothing is flashed, logged or run, not even the setup run.
        QCOMPARE(table->flashes.size(), size_t(shown ? 1 : 0));
        QCOMPARE(log.lines(), shown ? QStringList { kFlashedLine } : QStringList());
        QCOMPARE(shell->modes(), shown ? QStringList({ "setup", "toast" }) : QStringList());
    }

    // With no visible window of its own, the flash is skipped and logged as flashed=false with
    // windowSource=无, yet the toast is still set up and shown.
    void hiddenWindowStillGetsItsToast()
    {
        // Same id and owner as in init, but not visible.
        table->windows = { { 11, false, table->ownPid } };
        NotificationService service(*preferences);
        DebugLogCapture log;
        test::await(service.showMessageNotification(QStringLiteral("b"), QStringLiteral("t")));
        QCOMPARE(log.lines(),
            QStringList { QStringLiteral("[NotificationService] Windows 提示: flashed=false "
                                         "未找到本进程的可见窗口 windowSource=无") });
        QCOMPARE(shell->modes(), QStringList({ "setup", "toast" }));
    }
};

VEYRA_TEST_MAIN(TestNotificationService)
#include "tst_notification_service.moc"
