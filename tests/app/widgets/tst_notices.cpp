#include "support/fake_clock.h"
#include "support/metatypes.h"
#include "support/suite.h"
#include "theme/readable_color.h"
#include "theme/theme.h"
#include "widgets/debouncer.h"
#include "widgets/notice_host.h"

#include <QLabel>
#include <QTest>

using namespace std::chrono_literals;
using namespace veyra;
using namespace veyra::test;

namespace {

// A notice raised at a moment of virtual time, for its own duration.
struct RaisedNotice
{
    int atMs;
    QString text;
    int durationMs = 4000;
};

// The notices on show at a moment, from the top.
struct NoticesSeen
{
    int atMs;
    QStringList texts;
};

} // namespace

Q_DECLARE_METATYPE(QList<RaisedNotice>)
Q_DECLARE_METATYPE(QList<NoticesSeen>)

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

    void noticesThatComeTogetherAreEachSeenForTheirOwnTime_data()
    {
        QTest::addColumn<QList<RaisedNotice>>("raised");
        QTest::addColumn<QList<NoticesSeen>>("seen");
        const QString disk = QStringLiteral("磁盘空间不足");
        const QString hint = QStringLiteral("已最小化到托盘");
        QTest::newRow("the tray hint after a full disk")
            << QList<RaisedNotice> { { 0, disk, 10000 }, { 400, hint, 10000 } }
            << QList<NoticesSeen> { { 400, { disk, hint } }, { 9999, { disk, hint } },
                   { 10000, { hint } }, { 10399, { hint } }, { 10400, {} } };
        QTest::newRow("a short notice under a long one")
            << QList<RaisedNotice> { { 0, "A", 10000 }, { 3000, "B" } }
            << QList<NoticesSeen> { { 6999, { "A", "B" } }, { 7000, { "A" } }, { 9999, { "A" } },
                   { 10000, {} } };
        QTest::newRow("a fourth waits its turn and then has its whole time")
            << QList<RaisedNotice> { { 0, "A" }, { 0, "B" }, { 0, "C" }, { 0, "D" } }
            << QList<NoticesSeen> { { 0, { "A", "B", "C" } }, { 3999, { "A", "B", "C" } },
                   { 4000, { "D" } }, { 7999, { "D" } }, { 8000, {} } };
        QTest::newRow("a burst is told in two turns, the newest waiting")
            << QList<RaisedNotice> { { 0, "A" }, { 0, "B" }, { 0, "C" }, { 0, "D" }, { 0, "E" },
                   { 0, "F" }, { 0, "G" }, { 500, "H" }, { 500, "G" } }
            << QList<NoticesSeen> { { 500, { "A", "B", "C" } }, { 4000, { "F", "G", "H" } },
                   { 8000, {} } };
        QTest::newRow("a text shown again starts its time again as the newest")
            << QList<RaisedNotice> { { 0, "A" }, { 1000, "B" }, { 3000, "A" } }
            << QList<NoticesSeen> { { 3000, { "B", "A" } }, { 5000, { "A" } }, { 6999, { "A" } },
                   { 7000, {} } };
        QTest::newRow("a text raised again while it waits keeps its turn")
            << QList<RaisedNotice> { { 0, "A" }, { 0, "B" }, { 0, "C" }, { 0, "D" }, { 1000, "D" } }
            << QList<NoticesSeen> { { 1000, { "A", "B", "C" } }, { 4000, { "D" } }, { 8000, {} } };
    }
    void noticesThatComeTogetherAreEachSeenForTheirOwnTime()
    {
        QFETCH(QList<RaisedNotice>, raised);
        QFETCH(QList<NoticesSeen>, seen);
        FakeClock clock;
        QWidget window;
        window.resize(800, 600);
        auto *host = new NoticeHost(&window, clock);
        window.show();

        int now = 0;
        const auto advanceTo = [&](int atMs) {
            clock.advance(std::chrono::milliseconds(atMs - now));
            now = atMs;
        };
        qsizetype next = 0;
        for (const NoticesSeen &look : seen) {
            for (; next < raised.size() && raised.at(next).atMs <= look.atMs; ++next) {
                advanceTo(raised.at(next).atMs);
                host->showNotice(raised.at(next).text,
                    { .duration = std::chrono::milliseconds(raised.at(next).durationMs) });
            }
            advanceTo(look.atMs);
            QCOMPARE(host->noticeTexts(), look.texts);
            QCOMPARE(host->isShowingNotice(), !look.texts.isEmpty());
            if (look.texts.isEmpty())
                continue;
            QCOMPARE(host->noticeText(), look.texts.constLast());
            // One above the other inside the window's bottom edge, the newest lowest.
            QVERIFY(host->geometry().bottom() < window.height());
            int below = -1;
            for (const QLabel *notice : host->findChildren<QLabel *>()) {
                QVERIFY(notice->geometry().top() > below);
                below = notice->geometry().bottom();
            }
        }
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

    void anErrorNoticeReadsOnItsRed_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void anErrorNoticeReadsOnItsRed()
    {
        QFETCH(bool, dark);
        FakeClock clock;
        QWidget window;
        window.resize(800, 600);
        VeyTheme::apply(&window,
            dark ? VeyTheme::_buildDarkTheme(QString(), 1.5)
                 : VeyTheme::_buildLightTheme(QString(), 1.5),
            1.0);
        new NoticeHost(&window, clock);
        window.show();
        showPageNotice(&window, QStringLiteral("发送失败"), true);
        auto *notice = window.findChild<QLabel *>(QStringLiteral("notice"));
        QVERIFY(notice);
        notice->ensurePolished();
        const QImage shot = notice->grab().toImage();
        const QColor ground = shot.pixelColor(shot.width() / 2, 1);
        QCOMPARE(ground.rgb(), QColor::fromRgba(NoticeHost::kErrorBackground).rgb());
        const double ratio = contrastRatio(notice->palette().color(QPalette::WindowText), ground);
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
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
