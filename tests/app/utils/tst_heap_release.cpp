#include "support/suite.h"
#include "utils/heap_release.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>

using namespace veyra;

// The releases run off the asking thread, and asks that come together are folded.
class TestHeapRelease : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void releasesRunOffTheAskingThreadOncePerTurn()
    {
        std::atomic<int> runs = 0;
        std::atomic<QThread *> ranOn = nullptr;
        HeapReleaser releaser([&] {
            ranOn = QThread::currentThread();
            ++runs;
        });
        for (int i = 0; i < 3; ++i)
            releaser.ask();
        QCOMPARE(runs.load(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(runs.load(), 1, test::kWaitLimitMs);
        QVERIFY(ranOn.load() != QThread::currentThread());
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(runs.load(), 1);

        releaser.ask();
        QTRY_COMPARE_WITH_TIMEOUT(runs.load(), 2, test::kWaitLimitMs);
        QThreadPool::globalInstance()->waitForDone();
    }

    // However many asks come while a release runs, one more run follows it, never one beside it.
    void asksDuringARunMakeOneMore()
    {
        QSemaphore started;
        QSemaphore go;
        std::atomic<int> runs = 0;
        std::atomic<int> running = 0;
        std::atomic<bool> overlapped = false;
        HeapReleaser releaser([&] {
            if (++running > 1)
                overlapped = true;
            if (++runs == 1) {
                started.release();
                go.acquire();
            }
            --running;
        });
        // A failing check still lets the blocked run end, so the pool can be waited for.
        auto letGo = qScopeGuard([&] { go.release(); });
        releaser.ask();
        QTRY_COMPARE_WITH_TIMEOUT(started.available(), 1, test::kWaitLimitMs);
        for (int i = 0; i < 3; ++i) {
            releaser.ask();
            QCoreApplication::processEvents();
        }
        letGo.dismiss();
        go.release();
        QTRY_COMPARE_WITH_TIMEOUT(runs.load(), 2, test::kWaitLimitMs);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(runs.load(), 2);
        QVERIFY(!overlapped);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestHeapRelease)
#include "tst_heap_release.moc"
