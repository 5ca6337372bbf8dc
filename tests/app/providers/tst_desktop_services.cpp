/*
 * Tests the desktop implementations behind AppState's services: the keep-alive and badge method
 * channels, badge debouncing under a fake clock, sharing one notification sound per event-loop
 * turn, and message toasts through a fake shell. Native sides are replaced by handlers installed
 * with recordCalls on engine::MethodChannel, a RecordingNativeTable bound through
 * WindowsNative::useBinder, and a FakeShell program handed to WindowsToast. initTestCase sets the
 * badge clock once and points the XDG data and runtime directories into a temporary directory;
 * cleanup removes the channel handlers so each test installs its own.
 */
#include "../desktop/fake_shell.h"
#include "../desktop/recording_native_table.h"
#include "desktop/notification_sound_service.h"
#include "desktop/windows_native.h"
#include "desktop/windows_toast.h"
#include "engine/method_channel.h"
#include "providers/app_state.h"
#include "providers/desktop_services.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/settle.h"
#include "support/suite.h"
#include "utils/preference_store.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <limits>
#include <utility>

using namespace veyra;

// Needed so MessageToast can be a QTest data column.
Q_DECLARE_METATYPE(veyra::MessageToast)

namespace {

const QString kBadgeChannel = QStringLiteral("com.veymsg.app/badge");
const QString kKeepAliveChannel = QStringLiteral("com.veymsg.app/foreground_service");

// A native side that records each call as the method and its one argument, and applies it.
void recordCalls(const QString &channel, const QString &argument, QStringList *calls)
{
    // Each call is recorded as the method plus the named argument's value; trimmed drops the
    // trailing space when that argument is absent, giving "startForegroundService" but
    // "updateStatus connected".
    engine::MethodChannel(channel).setMethodCallHandler([argument, calls](const QString &method,
                                                            const QVariant &arguments)
                                                            -> QCoro::Task<QVariant> {
        calls->append(
            (method + QLatin1Char(' ') + arguments.toMap().value(argument).toString()).trimmed());
        // Every call is answered true.
        co_return true;
    });
}

} // namespace

class TestDesktopServices : public QObject
{
    Q_OBJECT

    QTemporaryDir work;
    // Shared by the badge debounce and the toast, so tests move time by advance instead of
    // waiting.
    test::FakeClock clock;

private Q_SLOTS:
    void initTestCase()
    {
        // Set before any badge ask, so every debounce in the run uses the fake clock.
        setBadgeClock(clock);
        // The process's services keep their preferences and files here, not in the user's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(QStringLiteral("data"))));
        // Created because the runtime directory is used as given, not made on demand.
        QDir().mkpath(work.filePath(QStringLiteral("tmp")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.filePath(QStringLiteral("tmp"))));
    }

    void cleanup()
    {
        engine::MethodChannel(kBadgeChannel).setMethodCallHandler({});
        engine::MethodChannel(kKeepAliveChannel).setMethodCallHandler({});
        // Also clears the incoming handler, which reconnectRequestRunsTheStoresAction drives.
        engine::MethodChannel(kKeepAliveChannel).setIncomingCallHandler({});
    }

    void storeTakesTheProgramsServices()
    {
        // Built from the desktop services without any sign-in, so no current user exists.
        AppState state(desktopAppStateServices());
        QVERIFY(!state.account().currentUser());
    }

    void keepAliveCallsReachTheChannel()
    {
        QStringList calls;
        recordCalls(kKeepAliveChannel, QStringLiteral("state"), &calls);
        ForegroundKeepAlive keepAlive;

        test::await(keepAlive.start());
        test::await(keepAlive.updateStatus(QStringLiteral("connected")));
        test::await(keepAlive.stop());

        QCOMPARE(calls,
            (QStringList { QStringLiteral("startForegroundService"),
                QStringLiteral("updateStatus connected"),
                QStringLiteral("stopForegroundService") }));
    }

    // The store's action answers the native side's requests and leaves the store's own calls
    // going to the native side.
    void reconnectRequestRunsTheStoresAction()
    {
        QStringList calls;
        recordCalls(kKeepAliveChannel, QStringLiteral("state"), &calls);
        ForegroundKeepAlive keepAlive;
        int runs = 0;
        keepAlive.setReconnectHandler([&runs] { ++runs; });
        const engine::MethodChannel channel(kKeepAliveChannel);

        // Each incoming request runs the handler and answers with an empty QVariant.
        QCOMPARE(
            test::await(channel.invokeIncoming(QStringLiteral("onReconnectRequest"))), QVariant());
        QCOMPARE(runs, 1);
        test::await(channel.invokeIncoming(QStringLiteral("onReconnectRequest")));
        QCOMPARE(runs, 2);

        test::await(keepAlive.updateStatus(QStringLiteral("connecting")));
        // The incoming handler leaves the outgoing one in place, so the store's own call is still
        // recorded.
        QCOMPARE(calls, QStringList { QStringLiteral("updateStatus connecting") });
    }

    void badgeCarriesTheUnreadCount_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("shown");
        QTest::newRow("some") << qint64(12) << 12;
        QTest::newRow("none") << qint64(0) << 0;
        // 2^40 exceeds int, so the count is clamped to INT_MAX rather than wrapped.
        QTest::newRow("beyond the channel's range")
            << (qint64(1) << 40) << std::numeric_limits<int>::max();
    }

    void badgeCarriesTheUnreadCount()
    {
        QFETCH(qint64, count);
        QFETCH(int, shown);
        QStringList calls;
        recordCalls(kBadgeChannel, QStringLiteral("count"), &calls);

        desktopAppStateServices().updateBadge(count);
        // Advancing one settle period is what lets the debounced send happen.
        clock.advance(kBadgeSettle);

        QVERIFY(test::waitUntil([&] { return calls.size() == 2; }));
        QCOMPARE(calls,
            (QStringList { QStringLiteral("setBadge %1").arg(shown),
                QStringLiteral("setBadgeNotification %1").arg(shown) }));
    }

    // Every message of a burst asks for the badge: the latest count is sent once the asks have
    // paused, so a burst updates the badge, and writes its stored result, once; asks that keep
    // coming send no later than kBadgeLongest after the first of them.
    void aBurstSendsTheBadgeOnceAfterItsAsksPaused()
    {
        QStringList calls;
        recordCalls(kBadgeChannel, QStringLiteral("count"), &calls);
        const AppStateServices services = desktopAppStateServices();
        // The counts sent since the last look.
        const auto takeSent = [&] {
            QStringList counts;
            for (const QString &call : std::as_const(calls)) {
                if (call.startsWith(QLatin1String("setBadge ")))
                    counts << call.mid(9);
            }
            calls.clear();
            return counts;
        };

        // Thirty asks a tenth of a settle period apart never leave a full pause, so nothing is
        // sent yet.
        for (qint64 count = 1; count <= 30; ++count) {
            services.updateBadge(count);
            clock.advance(kBadgeSettle / 10);
        }
        QVERIFY(test::settle());
        QCOMPARE(takeSent(), QStringList());
        // The pause sends only the latest count, 30, once on both methods.
        clock.advance(kBadgeSettle);
        QVERIFY(test::waitUntil([&] { return calls.size() == 2; }));
        QCOMPARE(calls,
            (QStringList {
                QStringLiteral("setBadge 30"), QStringLiteral("setBadgeNotification 30") }));
        // The stored result records both calls of that one send.
        QCOMPARE(PreferenceStore::instance().getString(QStringLiteral("badge_last_result")),
            QStringLiteral("成功(setBadge, count=30); 成功(setBadgeNotification, count=30)"));
        calls.clear();

        // Twelve seconds of asks that never pause.
        QStringList counts;
        // Asks every half settle period never pause, yet a send is forced after ten of them, at 10
        // and at 20; the final pause sends 24.
        for (qint64 count = 1; count <= 24; ++count) {
            services.updateBadge(count);
            clock.advance(kBadgeSettle / 2);
            QVERIFY(test::settle());
            counts << takeSent();
        }
        clock.advance(kBadgeSettle);
        QVERIFY(test::settle());
        counts << takeSent();
        QCOMPARE(counts, (QStringList { "10", "20", "24" }));
    }

    // A burst answered in one turn of the event loop plays one sound, whose answer every ask of
    // the turn shares; the next turn plays anew.
    void theAsksOfATurnPlayTheSoundOnce()
    {
        // The sound's file name stays with the native side for the process: the table owns it.
        test::RecordingNativeTable table;
        // Sound playback goes through the recording table instead of the system.
        WindowsNative::useBinder(table.binder());
        const AppStateServices services = desktopAppStateServices();
        const NotificationSoundService &sounds = NotificationSoundService::instance();
        const int playsBefore = sounds.playCount();

        // Three asks within one turn each answer true, while playCount rises by one.
        for (int ask = 0; ask < 3; ++ask)
            QVERIFY(test::await(services.playNotificationSound()));
        QCOMPARE(sounds.playCount(), playsBefore + 1);
        // Settling ends the turn, so the next ask plays again.
        QVERIFY(test::settle());

        QVERIFY(test::await(services.playNotificationSound()));
        QCOMPARE(sounds.playCount(), playsBefore + 2);
    }

    void messageToastReachesTheNotificationService_data()
    {
        QTest::addColumn<MessageToast>("toast");
        QTest::addColumn<QString>("launch");
        QTest::newRow("chat message")
            << MessageToast { QStringLiteral("你好"), QStringLiteral("Ann"), QStringLiteral("c42") }
            << QStringLiteral("veyra://chat/c42");
        QTest::newRow("forced, with a card's link")
            << MessageToast { QStringLiteral("b"), QStringLiteral("好友申请"),
                   QStringLiteral("c42"), QStringLiteral("veyra://consult/patient/7"), true }
            << QStringLiteral("veyra://consult/patient/7");
    }

    void messageToastReachesTheNotificationService()
    {
        QFETCH(MessageToast, toast);
        QFETCH(QString, launch);
        test::RecordingNativeTable table;
        // One window entry flagged true and owned by this process's pid.
        table.windows = { { 11, true, table.ownPid } };
        WindowsNative::useBinder(table.binder());
        // A shell per data tag keeps the rows' recorded runs apart.
        test::FakeShell shell(
            work.filePath(QStringLiteral("shell-%1").arg(QTest::currentDataTag())),
            QStringLiteral("exit 0"));
        // Toasts run through the fake shell and take their time from the shared clock.
        WindowsToast::useShell(shell.program(), clock);
        // Only a forced toast passes the switch.
        QVERIFY(PreferenceStore::instance().apply(
            { { QStringLiteral("settings_notifications_enabled"), !toast.force } }));

        test::await(desktopAppStateServices().showMessageNotification(toast));

        const QList<test::FakeShell::Run> runs = shell.runs();
        QVERIFY(!runs.isEmpty());
        // The launch target comes from the chat id unless the toast carries a card's link, which
        // then wins.
        QCOMPARE(runs.last().mode, QStringLiteral("toast"));
        QCOMPARE(runs.last().body, toast.body);
        QCOMPARE(runs.last().title, toast.title);
        QCOMPARE(runs.last().launch, launch);
    }
};

// Runs the suite without a GUI application object.
VEYRA_TEST_GUILESS_MAIN(TestDesktopServices)
#include "tst_desktop_services.moc"
