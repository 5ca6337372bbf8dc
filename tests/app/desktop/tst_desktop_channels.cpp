/*
 * Tests how the desktop badge, keep-alive and battery-optimization wrappers behave over method
 * channels, first with no handler on the other side and then with a handler installed by the test.
 * installLauncher puts a scripted handler on the badge channel; it records each call and answers
 * from a table. A DebugLogCapture gathers the log lines, and linesStartingWith sorts them by
 * prefix. Badge outcomes are read back from a PreferenceStore file in a temporary folder under the
 * key badge_last_result. cleanup removes every handler after each test, so a test that expects no
 * handler never sees one left by an earlier test.
 */
#include "desktop/badge_service.h"
#include "desktop/battery_optimization.h"
#include "desktop/foreground_service.h"
#include "engine/method_channel.h"
#include "support/await.h"
#include "support/suite.h"
#include "utils/debug_log.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <stdexcept>

using namespace veyra;

namespace {

// The services call these channel names. A handler installed here only reaches them because the
// names are the same, as the expected missing-handler log lines show.
const QString kBadgeChannel = QStringLiteral("com.veymsg.app/badge");
const QString kKeepAliveChannel = QStringLiteral("com.veymsg.app/foreground_service");

// A launcher that answers each badge method from a table; a text answer stands for a failure.
void installLauncher(const QVariantMap &answers, QStringList *calls)
{
    // The handler is kept under the channel name, not by this temporary object. cleanup removes it
    // again through a new object of the same name.
    engine::MethodChannel(kBadgeChannel)
        .setMethodCallHandler([answers, calls](const QString &method,
                                  const QVariant &arguments) -> QCoro::Task<QVariant> {
            // A missing count reads as 0 through toInt on an invalid QVariant. A call to setBadge
            // with count 5 is recorded as "setBadge count=5".
            calls->append(QStringLiteral("%1 count=%2")
                              .arg(method)
                              .arg(arguments.toMap().value(QStringLiteral("count")).toInt()));
            // A method absent from the table answers with an invalid QVariant. The service reports
            // that the same way as a false answer: the "no answer and an error" row expects the
            // launcher-rejected text for setBadge.
            const QVariant answer = answers.value(method);
            // A text answer becomes a thrown error. The row whose table holds "busy" expects that
            // text to come back in the failure log line and in the stored outcome.
            if (answer.typeId() == QMetaType::QString)
                throw std::runtime_error(answer.toString().toStdString());
            co_return answer;
        });
}

// Keeps the matching lines in capture order, so tests can compare whole lists and not just counts.
QStringList linesStartingWith(const DebugLogCapture &capture, const QString &prefix)
{
    QStringList result;
    for (const QString &line : capture.lines()) {
        if (line.startsWith(prefix))
            result.append(line);
    }
    return result;
}

} // namespace

class TestDesktopChannels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt runs this after every test function. Both handler kinds on the keep-alive channel are
    // cleared, as well as the badge handler, so each test starts with no handler on any channel.
    void cleanup()
    {
        engine::MethodChannel(kBadgeChannel).setMethodCallHandler({});
        engine::MethodChannel(kKeepAliveChannel).setMethodCallHandler({});
        engine::MethodChannel(kKeepAliveChannel).setIncomingCallHandler({});
    }

    // clearBadge is expected to send count 0, so the expected log lines take 0 for the clear row
    // and 7 for the update row.
    void badgeWithoutNativeSideFailsAndRecordsIt_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("update") << false;
        QTest::newRow("clear") << true;
    }

    // No handler is installed here, so both badge methods fail for lack of a handler. Each failure
    // is stored, logged under the service prefix, and reported once more as an [ERROR] line.
    void badgeWithoutNativeSideFailsAndRecordsIt()
    {
        QFETCH(bool, clear);
        QTemporaryDir dir;
        PreferenceStore preferences(dir.filePath(QStringLiteral("prefs.json")));
        DebugLogCapture capture;
        BadgeService badge(preferences);
        const int count = clear ? 0 : 7;

        // test::await runs the task to its end and gives back its result. Either entry point must
        // come out false when nothing applied the badge.
        QVERIFY(!test::await(clear ? badge.clearBadge() : badge.updateBadge(count)));

        // The stored outcome joins the per-method results in call order with "; ". It holds no
        // count, unlike the log lines below.
        QCOMPARE(preferences.getString(QStringLiteral("badge_last_result")),
            std::optional(QStringLiteral("失败(setBadge): 缺少 Android 处理器; "
                                         "失败(setBadgeNotification): 缺少 Android 处理器")));
        QCOMPARE(linesStartingWith(capture, QStringLiteral("[BadgeService]")),
            (QStringList { QStringLiteral("[BadgeService] setBadge(%1) missing Android handler: No "
                                          "implementation found for method setBadge on channel "
                                          "com.veymsg.app/badge")
                               .arg(count),
                QStringLiteral("[BadgeService] setBadgeNotification(%1) missing Android handler: "
                               "No implementation found for method setBadgeNotification on "
                               "channel com.veymsg.app/badge")
                    .arg(count) }));
        const QStringList reports = linesStartingWith(capture, QStringLiteral("[ERROR]"));
        QCOMPARE(reports.size(), 2);
        QVERIFY(reports[0].contains(QLatin1String("BadgeService.setBadge: ")));
        QVERIFY(reports[1].contains(QLatin1String("BadgeService.setBadgeNotification: ")));
    }

    // Rows cover all applied, first refused and no answer plus error. A single refusal makes the
    // overall result false even though setBadgeNotification succeeded. Success entries carry the
    // count; failures carry the reason.
    void badgeOutcomeFollowsTheLauncher_data()
    {
        QTest::addColumn<QVariantMap>("answers");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("lastResult");
        QTest::addColumn<QStringList>("badgeLines");
        QTest::newRow("both applied")
            << QVariantMap { { QStringLiteral("setBadge"), true },
                   { QStringLiteral("setBadgeNotification"), true } }
            << true
            << QStringLiteral("成功(setBadge, count=5); 成功(setBadgeNotification, count=5)")
            << QStringList {};
        QTest::newRow("first refused")
            << QVariantMap { { QStringLiteral("setBadge"), false },
                   { QStringLiteral("setBadgeNotification"), true } }
            << false
            << QStringLiteral("失败(setBadge): launcher rejected setBadge count=5; "
                              "成功(setBadgeNotification, count=5)")
            << QStringList { QStringLiteral("[BadgeService] setBadge(5) not applied by launcher") };
        QTest::newRow("no answer and an error")
            << QVariantMap { { QStringLiteral("setBadgeNotification"), QStringLiteral("busy") } }
            << false
            << QStringLiteral("失败(setBadge): launcher rejected setBadge count=5; "
                              "失败(setBadgeNotification): busy")
            << QStringList { QStringLiteral("[BadgeService] setBadge(5) not applied by launcher"),
                   QStringLiteral("[BadgeService] setBadgeNotification(5) failed: busy") };
    }

    // Both methods are called in order every time, even when the first one fails. The stored text
    // and the log follow the table in the row.
    void badgeOutcomeFollowsTheLauncher()
    {
        QFETCH(QVariantMap, answers);
        QFETCH(bool, expected);
        QFETCH(QString, lastResult);
        QFETCH(QStringList, badgeLines);
        QTemporaryDir dir;
        PreferenceStore preferences(dir.filePath(QStringLiteral("prefs.json")));
        QStringList calls;
        installLauncher(answers, &calls);
        DebugLogCapture capture;

        // The service is a temporary. Its outcome still has to be readable from the preferences
        // afterwards.
        QCOMPARE(test::await(BadgeService(preferences).updateBadge(5)), expected);

        QCOMPARE(calls,
            (QStringList { QStringLiteral("setBadge count=5"),
                QStringLiteral("setBadgeNotification count=5") }));
        QCOMPARE(
            preferences.getString(QStringLiteral("badge_last_result")), std::optional(lastResult));
        QCOMPARE(linesStartingWith(capture, QStringLiteral("[BadgeService]")), badgeLines);
        // Each [BadgeService] failure line comes with exactly one [ERROR] report, and a full
        // success produces neither.
        QCOMPARE(linesStartingWith(capture, QStringLiteral("[ERROR]")).size(), badgeLines.size());
    }

    // Every update on a desktop fails alike: only an outcome that differs from the stored one is
    // written, so the file is not rewritten for each message that moves the unread count.
    void badgeOutcomeIsWrittenOnlyWhenItChanges()
    {
        // First run: with no handler, the failure text is written, then the file is deleted.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("prefs.json"));
        PreferenceStore preferences(file);
        test::await(BadgeService(preferences).updateBadge(7));
        QVERIFY(QFile::remove(file));

        // Count 8 fails with the same text as count 7, because failure texts hold no count.
        // Nothing is written, so the deleted file stays gone.
        test::await(BadgeService(preferences).updateBadge(8));
        QVERIFY(!QFile::exists(file));

        QStringList calls;
        installLauncher({ { QStringLiteral("setBadge"), true },
                            { QStringLiteral("setBadgeNotification"), true } },
            &calls);
        // The success text differs from the stored failure, so it is written. A fresh store reads
        // it back from disk, not from memory.
        test::await(BadgeService(preferences).updateBadge(9));
        QCOMPARE(PreferenceStore(file).getString(QStringLiteral("badge_last_result")),
            std::optional(
                QStringLiteral("成功(setBadge, count=9); 成功(setBadgeNotification, count=9)")));
    }

    // A plain file named "blocked" stands where the preference folder would have to be, so storing
    // the outcome fails.
    void badgeResultThatCannotBeStoredIsReported()
    {
        QTemporaryDir dir;
        // The preference file would have to go inside a plain file.
        QFile blocker(dir.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        PreferenceStore preferences(dir.filePath(QStringLiteral("blocked/prefs.json")));
        QStringList calls;
        installLauncher({ { QStringLiteral("setBadge"), true },
                            { QStringLiteral("setBadgeNotification"), true } },
            &calls);
        DebugLogCapture capture;

        // The badge was applied, so the call still returns true. The failed write shows up only as
        // one [ERROR] report from persistResult.
        QVERIFY(test::await(BadgeService(preferences).updateBadge(1)));
        const QStringList reports = linesStartingWith(capture, QStringLiteral("[ERROR]"));
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports[0].contains(QLatin1String("BadgeService.persistResult: ")));
    }

    // With no handler on the keep-alive channel, start stays silent. stop and updateStatus each
    // report an error, and both queries come back false.
    void keepAliveWithoutNativeSide()
    {
        DebugLogCapture capture;
        test::await(ForegroundService::start());
        QVERIFY(capture.lines().isEmpty());

        test::await(ForegroundService::stop());
        test::await(ForegroundService::updateStatus(QStringLiteral("connected")));
        const QStringList reports = linesStartingWith(capture, QStringLiteral("[ERROR]"));
        QCOMPARE(reports.size(), 2);
        QVERIFY(reports[0].contains(QLatin1String("ForegroundService.stop: ")));
        QVERIFY(reports[1].contains(QLatin1String("ForegroundService.updateStatus: ")));

        QVERIFY(!test::await(ForegroundService::isRunning()));
        QVERIFY(!test::await(BatteryOptimization::isIgnoring()));
    }

    // This handler refuses start by throwing and says the service is running when asked. It
    // records the state argument, which only updateStatus carries.
    void keepAliveOverANativeSide()
    {
        QStringList calls;
        engine::MethodChannel(kKeepAliveChannel)
            .setMethodCallHandler([&calls](const QString &method,
                                      const QVariant &arguments) -> QCoro::Task<QVariant> {
                // Methods without a state argument are recorded with an empty text after the
                // space, e.g. "startForegroundService ".
                calls.append(method + QLatin1Char(' ')
                    + arguments.toMap().value(QStringLiteral("state")).toString());
                if (method == QLatin1String("startForegroundService"))
                    throw std::runtime_error("denied");
                // Every method except the running query answers with an invalid QVariant.
                co_return method == QLatin1String("isForegroundServiceRunning") ? QVariant(true)
                                                                                : QVariant();
            });
        DebugLogCapture capture;

        test::await(ForegroundService::start());
        test::await(ForegroundService::updateStatus(QStringLiteral("connecting")));
        QVERIFY(test::await(ForegroundService::isRunning()));

        QCOMPARE(calls,
            (QStringList { QStringLiteral("startForegroundService "),
                QStringLiteral("updateStatus connecting"),
                QStringLiteral("isForegroundServiceRunning ") }));
        // A refused start produces this single log line and no [ERROR] report. The comparison
        // covers every captured line.
        QCOMPARE(capture.lines(),
            QStringList { QStringLiteral("[ForegroundService] start failed: denied") });
    }

    // Setting a reconnect handler replaces the one before it. An incoming onReconnectRequest runs
    // only the latest handler and answers with an invalid QVariant. An unknown incoming method
    // also answers with an invalid QVariant and runs nothing, so runs ends up holding "second"
    // exactly once.
    void reconnectRequestRunsTheLatestAction()
    {
        QStringList runs;
        ForegroundService::setReconnectHandler([&runs]() -> QCoro::Task<> {
            runs.append(QStringLiteral("first"));
            co_return;
        });
        ForegroundService::setReconnectHandler([&runs]() -> QCoro::Task<> {
            runs.append(QStringLiteral("second"));
            co_return;
        });
        // invokeIncoming plays a call arriving from the native side on this channel.
        const engine::MethodChannel channel(kKeepAliveChannel);

        QCOMPARE(
            test::await(channel.invokeIncoming(QStringLiteral("onReconnectRequest"))), QVariant());
        QCOMPARE(test::await(channel.invokeIncoming(QStringLiteral("somethingElse"))), QVariant());
        QCOMPARE(runs, QStringList { QStringLiteral("second") });
    }
};

VEYRA_TEST_GUILESS_MAIN(TestDesktopChannels)
#include "tst_desktop_channels.moc"
