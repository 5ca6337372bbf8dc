#include "engine/method_channel.h"
#include "providers/app_state.h"
#include "providers/desktop_services.h"
#include "support/await.h"

#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

#include <limits>

using namespace veyra;

namespace {

const QString kBadgeChannel = QStringLiteral("com.veymsg.app/badge");
const QString kKeepAliveChannel = QStringLiteral("com.veymsg.app/foreground_service");

// A native side that records each call as the method and its one argument, and applies it.
void recordCalls(const QString &channel, const QString &argument, QStringList *calls)
{
    engine::MethodChannel(channel).setMethodCallHandler([argument, calls](const QString &method,
                                                            const QVariant &arguments)
                                                            -> QCoro::Task<QVariant> {
        calls->append(
            (method + QLatin1Char(' ') + arguments.toMap().value(argument).toString()).trimmed());
        co_return true;
    });
}

} // namespace

class TestDesktopServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The badge stores its outcome in the process's preference file.
        QStandardPaths::setTestModeEnabled(true);
    }

    void cleanup()
    {
        engine::MethodChannel(kBadgeChannel).setMethodCallHandler({});
        engine::MethodChannel(kKeepAliveChannel).setMethodCallHandler({});
    }

    void storeTakesTheProgramsServices()
    {
        AppState state(desktopAppStateServices());
        QVERIFY(!state.currentUser());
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

    void reconnectRequestRunsTheStoresAction()
    {
        ForegroundKeepAlive keepAlive;
        int runs = 0;
        keepAlive.setReconnectHandler([&runs] { ++runs; });
        const engine::MethodChannel channel(kKeepAliveChannel);

        QCOMPARE(test::await(channel.invoke(QStringLiteral("onReconnectRequest"))), QVariant());
        QCOMPARE(runs, 1);
        test::await(channel.invoke(QStringLiteral("onReconnectRequest")));
        QCOMPARE(runs, 2);
    }

    void badgeCarriesTheUnreadCount_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("shown");
        QTest::newRow("some") << qint64(12) << 12;
        QTest::newRow("none") << qint64(0) << 0;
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

        QVERIFY(test::waitUntil([&] { return calls.size() == 2; }));
        QCOMPARE(calls,
            (QStringList { QStringLiteral("setBadge %1").arg(shown),
                QStringLiteral("setBadgeNotification %1").arg(shown) }));
    }
};

QTEST_GUILESS_MAIN(TestDesktopServices)
#include "tst_desktop_services.moc"
