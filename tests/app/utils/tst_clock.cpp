/*
 * Checks the fake clock used by other tests. Its timers fire only when virtual time is advanced,
 * in due order, and a timer does not fire once it is stopped or its handle is destroyed. A sleep
 * on the fake clock finishes at its virtual deadline, and one case checks that the system clock
 * really waits.
 */
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/suite.h"

#include <QTest>

using namespace veyra;
using namespace std::chrono_literals;

class TestClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fakeClockFiresDueTimersInOrderAtTheirTime()
    {
        test::FakeClock clock;
        const QDateTime start = clock.now();
        QStringList fired;
        // The repeating timer and the early single shot are both due at 100ms, and the one made
        // first fires first, as the expected list shows.
        auto late = clock.singleShot(
            300ms, [&] { fired << QStringLiteral("late@%1").arg(start.msecsTo(clock.now())); });
        auto tick = clock.repeating(
            100ms, [&] { fired << QStringLiteral("tick@%1").arg(start.msecsTo(clock.now())); });
        auto early = clock.singleShot(
            100ms, [&] { fired << QStringLiteral("early@%1").arg(start.msecsTo(clock.now())); });
        // Advancing 250ms fires the timers due at 100 and 200 and leaves the clock at 250, not at
        // the last firing.
        clock.advance(250ms);
        QCOMPARE(fired, QStringList({ "tick@100", "early@100", "tick@200" }));
        QCOMPARE(start.msecsTo(clock.now()), 250);
        // Dropping the repeating timer's handle stops it, so the next advance fires only the 300ms
        // timer and leaves no timer active.
        tick.reset();
        clock.advance(100ms);
        QCOMPARE(fired.last(), QStringLiteral("late@300"));
        QCOMPARE(clock.activeTimers(), 0);
    }

    void stoppedOrDestroyedTimersNeverFire()
    {
        test::FakeClock clock;
        int calls = 0;
        auto stopped = clock.singleShot(10ms, [&] { ++calls; });
        stopped->stop();
        QVERIFY(!stopped->isActive());
        // The returned handle is a temporary that is destroyed at the end of this statement, so
        // this timer must not fire either.
        clock.singleShot(10ms, [&] { ++calls; }); // handle dropped at once
        clock.advance(1s);
        QCOMPARE(calls, 0);
    }

    void timerStartedByACallbackFiresWithinTheSameAdvance()
    {
        test::FakeClock clock;
        std::unique_ptr<ClockTimer> second;
        int secondCalls = 0;
        auto first = clock.singleShot(
            10ms, [&] { second = clock.singleShot(10ms, [&] { ++secondCalls; }); });
        // The first timer fires at 10 and starts the second, due at 20, which still falls within
        // the 25ms advance.
        clock.advance(25ms);
        QCOMPARE(secondCalls, 1);
    }

    void sleepCompletesInVirtualTime()
    {
        test::FakeClock clock;
        bool done = false;
        auto sleeper = [](Clock &clock, bool &done) -> QCoro::Task<> {
            co_await clock.sleep(500ms);
            done = true;
        };
        auto task = sleeper(clock, done);
        // At 499ms the sleep is still pending, and one more millisecond reaches its deadline.
        clock.advance(499ms);
        QVERIFY(!done);
        clock.advance(1ms);
        QVERIFY(done);
    }

    void systemClockSleeps()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        test::await(Clock::system().sleep(30ms));
        QVERIFY(elapsed.elapsed() >= 25);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
