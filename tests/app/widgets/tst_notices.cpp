#include "support/fake_clock.h"
#include "support/metatypes.h"
#include "support/suite.h"
#include "theme/theme.h"
#include "widgets/debouncer.h"
#include "widgets/notice_host.h"

#include <QLabel>
#include <QTest>

using namespace std::chrono_literals;
using namespace veyra;
using namespace veyra::test;

class TestNotices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { VeyTheme::prepareApplication(); }

    void noticeExpiresAfterFourSecondsOrItsOwnDuration_data()
    {
        QTest::addColumn<std::optional<int>>("durationMs");
        QTest::addColumn<int>("expectedMs");
        QTest::newRow("default") << std::optional<int>() << 4000;
        QTest::newRow("tray hint") << std::optional<int>(10000) << 10000;
    }
    void noticeExpiresAfterFourSecondsOrItsOwnDuration()
    {
        QFETCH(std::optional<int>, durationMs);
        QFETCH(int, expectedMs);
        FakeClock clock;
        QWidget window;
        window.resize(800, 600);
        auto *host = new NoticeHost(&window, clock);
        window.show();

        NoticeOptions options;
        if (durationMs)
            options.duration = std::chrono::milliseconds(*durationMs);
        host->showNotice(QStringLiteral("已复制"), options);
        QVERIFY(host->isVisible());
        QCOMPARE(host->noticeText(), QStringLiteral("已复制"));
        // At the window's bottom, inside it.
        QVERIFY(host->geometry().bottom() < window.height());
        QVERIFY(host->geometry().top() > window.height() / 2);

        clock.advance(std::chrono::milliseconds(expectedMs - 1));
        QVERIFY(host->isShowingNotice());
        clock.advance(1ms);
        QVERIFY(!host->isShowingNotice());
        QCOMPARE(host->noticeText(), QString());
    }

    void newNoticeReplacesTheShownOne()
    {
        FakeClock clock;
        QWidget window;
        window.resize(800, 600);
        auto *host = new NoticeHost(&window, clock);
        window.show();

        host->showNotice(QStringLiteral("第一条"));
        clock.advance(3s);
        host->showNotice(QStringLiteral("第二条"),
            NoticeOptions { .background = VeyTheme::lightPalette().error });
        QCOMPARE(host->noticeText(), QStringLiteral("第二条"));
        // The first notice's end does not take the second one away.
        clock.advance(1500ms);
        QCOMPARE(host->noticeText(), QStringLiteral("第二条"));
        clock.advance(2500ms);
        QVERIFY(!host->isShowingNotice());
        QCOMPARE(clock.activeTimers(), 0);
    }

    void noticeStaysAboveWidgetsAddedLater()
    {
        FakeClock clock;
        QWidget window;
        window.resize(800, 600);
        auto *host = new NoticeHost(&window, clock);
        window.show();
        host->showNotice(QStringLiteral("提示"));
        auto *later = new QWidget(&window);
        later->setGeometry(window.rect());
        later->show();
        QCOMPARE(window.children().constLast(), host);
        QCOMPARE(NoticeHost::of(later), host);
    }

    void debouncerRunsTheNewestActionOnceCallsPause()
    {
        FakeClock clock;
        QStringList ran;
        auto debouncer = std::make_unique<Debouncer>(clock, 400ms);
        debouncer->call([&] { ran << QStringLiteral("a"); });
        clock.advance(300ms);
        debouncer->call([&] { ran << QStringLiteral("b"); });
        clock.advance(399ms);
        QVERIFY(ran.isEmpty());
        clock.advance(1ms);
        QCOMPARE(ran, QStringList { QStringLiteral("b") });

        debouncer->call([&] { ran << QStringLiteral("flushed"); });
        debouncer->flush();
        QCOMPARE(ran.constLast(), QStringLiteral("flushed"));
        QVERIFY(!debouncer->isPending());

        debouncer->call([&] { ran << QStringLiteral("dropped"); });
        debouncer.reset();
        clock.advance(1s);
        QCOMPARE(ran.constLast(), QStringLiteral("flushed"));
    }
};

VEYRA_TEST_MAIN(TestNotices)
#include "tst_notices.moc"
