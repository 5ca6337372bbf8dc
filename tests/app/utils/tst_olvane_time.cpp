/*
 * Checks the olvane_time label functions against a clock fixed at 09:30 local time, with the
 * process zone pinned to Asia/Shanghai before every test so that results do not depend on the
 * machine. Data-driven cases cover the chat divider label, the list label, the per-message stamp
 * and the rule for when two neighbouring messages need a divider. The inputs include UTC and
 * offset times, missing or unparseable text and the day boundary. A last test switches to
 * Europe/Berlin to check that day names follow calendar days across a daylight-saving change.
 */
#include "models/device_model.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "utils/olvane_time.h"

#include <QTest>

#include <ctime>

using namespace veyra;

namespace {

void setTimeZone(const char *zone)
{
    // Setting TZ and then calling tzset makes later local-time conversions use the named zone for
    // the whole process until it is set again.
    qputenv("TZ", zone);
    tzset();
}

// Saturday 14 March 2026, 09:30 local time; built after the zone is pinned.
test::FakeClock clockAtNine30()
{
    return test::FakeClock(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
}

using OptText = std::optional<QString>;

} // namespace

class TestOlvaneTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs init before each test function, so the Berlin zone set in the last test does not
    // leak into the others.
    void init() { setTimeZone("Asia/Shanghai"); }

    void chatTimeDivider_data()
    {
        QTest::addColumn<OptText>("iso");
        QTest::addColumn<QString>("expected");
        // Today shows 今天 with the time and yesterday shows 昨天 with the time. Other days of this
        // year show month and day, and other years show the full date, each followed by the time.
        QTest::newRow("today") << OptText("2026-03-14T08:05:00") << "今天 08:05";
        // 00:05 UTC is 08:05 in Shanghai at UTC+8, so an input with Z is converted to local time
        // before the day is chosen.
        QTest::newRow("today, given in UTC") << OptText("2026-03-14T00:05:00Z") << "今天 08:05";
        QTest::newRow("yesterday") << OptText("2026-03-13T23:59:00") << "昨天 23:59";
        // 15:59 UTC is 23:59 local time on the previous day, so the label follows the local
        // calendar.
        QTest::newRow("UTC today, local yesterday")
            << OptText("2026-03-13T15:59:00Z") << "昨天 23:59";
        QTest::newRow("this year") << OptText("2026-03-02T07:03:00") << "3月2日 07:03";
        // A time later than today gets the dated form, not a today or yesterday label.
        QTest::newRow("tomorrow") << OptText("2026-03-15T01:00:00") << "3月15日 01:00";
        QTest::newRow("another year") << OptText("2025-01-02T03:04:00") << "2025年1月2日 03:04";
        // An absent or unparseable time falls back to the clock's current time, 09:30.
        QTest::newRow("missing time is now") << OptText() << "今天 09:30";
        QTest::newRow("broken time is now") << OptText("soon") << "今天 09:30";
    }

    void chatTimeDivider()
    {
        QFETCH(OptText, iso);
        QFETCH(QString, expected);
        const auto clock = clockAtNine30();
        QCOMPARE(veyra::chatTimeDivider(iso, clock), expected);
    }

    void olvaneTimeLabel_data()
    {
        QTest::addColumn<OptText>("iso");
        QTest::addColumn<QString>("expected");
        // Unlike the divider, this label is empty for absent or empty text and passes non-time
        // text through unchanged. Days before yesterday drop the time.
        QTest::newRow("none") << OptText() << "";
        QTest::newRow("empty") << OptText(QString()) << "";
        QTest::newRow("not a time") << OptText("上周") << "上周";
        QTest::newRow("today") << OptText("2026-03-14T08:05:00") << "今天 08:05";
        QTest::newRow("yesterday") << OptText("2026-03-13T00:00:00") << "昨天 00:00";
        QTest::newRow("this year, date only") << OptText("2026-03-02T07:03:00") << "3月2日";
        QTest::newRow("later this year") << OptText("2026-12-31T07:03:00") << "12月31日";
        QTest::newRow("another year") << OptText("2025-01-02T03:04:00") << "2025年1月2日";
    }

    void olvaneTimeLabel()
    {
        QFETCH(OptText, iso);
        QFETCH(QString, expected);
        const auto clock = clockAtNine30();
        QCOMPARE(veyra::olvaneTimeLabel(iso, clock), expected);
    }

    void messageTimeLabel_data()
    {
        QTest::addColumn<OptText>("iso");
        QTest::addColumn<QString>("expected");
        // The stamp is a zero-padded local year-month-day plus hour:minute. Seconds are cut, not
        // rounded, as 23:59:59 shows.
        QTest::newRow("padded") << OptText("2026-03-04T07:03:00") << "2026-03-04 07:03";
        // 23:03 UTC plus eight hours lands at 07:03 on the next day.
        QTest::newRow("from UTC") << OptText("2026-03-03T23:03:00Z") << "2026-03-04 07:03";
        QTest::newRow("late") << OptText("2025-12-31T23:59:59") << "2025-12-31 23:59";
        QTest::newRow("missing time is now") << OptText() << "2026-03-14 09:30";
    }

    void messageTimeLabel()
    {
        QFETCH(OptText, iso);
        QFETCH(QString, expected);
        const auto clock = clockAtNine30();
        QCOMPARE(veyra::messageTimeLabel(iso, clock), expected);
    }

    void needTimeDivider_data()
    {
        QTest::addColumn<OptText>("current");
        QTest::addColumn<OptText>("previous");
        QTest::addColumn<bool>("expected");
        // A divider is needed when there is no usable previous time, when the two times are six
        // minutes or more apart in either order, or when they fall on different local days.
        QTest::newRow("oldest message") << OptText("2026-03-14T09:00:00") << OptText() << true;
        QTest::newRow("empty previous")
            << OptText("2026-03-14T09:00:00") << OptText(QString()) << true;
        QTest::newRow("broken previous") << OptText("2026-03-14T09:00:00") << OptText("x") << true;
        // Five minutes fifty-nine seconds stays under the six-minute gap, so no divider is needed.
        QTest::newRow("5 min 59 s")
            << OptText("2026-03-14T09:05:59") << OptText("2026-03-14T09:00:00") << false;
        QTest::newRow("6 min") << OptText("2026-03-14T09:06:00") << OptText("2026-03-14T09:00:00")
                               << true;
        QTest::newRow("6 min, reversed")
            << OptText("2026-03-14T09:00:00") << OptText("2026-03-14T09:06:00") << true;
        QTest::newRow("5 min, reversed")
            << OptText("2026-03-14T09:00:00") << OptText("2026-03-14T09:05:00") << false;
        // The times are only a minute apart, but the local day changes, so a divider is still
        // shown.
        QTest::newRow("one minute across midnight")
            << OptText("2026-03-14T00:00:30") << OptText("2026-03-13T23:59:30") << true;
        // 01:03 UTC is 09:03 local time and the +08:00 time is 09:00, so they are only three
        // minutes apart.
        QTest::newRow("zones compared in local time")
            << OptText("2026-03-14T01:03:00Z") << OptText("2026-03-14T09:00:00+08:00") << false;
        // A missing current time means the clock's 09:30. That is three minutes after 09:27, so no
        // divider, but ten minutes after 09:20, so a divider.
        QTest::newRow("missing current is now, close")
            << OptText() << OptText("2026-03-14T09:27:00") << false;
        QTest::newRow("missing current is now, far")
            << OptText() << OptText("2026-03-14T09:20:00") << true;
    }

    void needTimeDivider()
    {
        QFETCH(OptText, current);
        QFETCH(OptText, previous);
        QFETCH(bool, expected);
        const auto clock = clockAtNine30();
        QCOMPARE(veyra::needTimeDivider(current, previous, clock), expected);
    }

    // The day before a spring-forward is 23 hours long; "yesterday" is still the calendar day.
    void daylightSavingDayIsStillYesterday()
    {
        // Berlin moves its clocks forward on the day the message is from. With the clock at noon
        // on the next day, both labels still read 昨天 by calendar day.
        setTimeZone("Europe/Berlin");
        test::FakeClock noon(QDateTime(QDate(2026, 3, 30), QTime(12, 0)));
        QCOMPARE(veyra::chatTimeDivider(OptText("2026-03-29T10:00:00"), noon),
            QStringLiteral("昨天 10:00"));
        QCOMPARE(veyra::olvaneTimeLabel(OptText("2026-03-29T10:00:00"), noon),
            QStringLiteral("昨天 10:00"));
        const QDateTime lateEvening(QDate(2026, 3, 30), QTime(23, 0));
        // relativeTimeLabel takes the reference time directly. 00:30 on the short day, seen at
        // 23:00 the next day, is more than 24 hours earlier yet is still labelled yesterday.
        QCOMPARE(veyra::relativeTimeLabel(OptText("2026-03-29T00:30:00"), lateEvening),
            QStringLiteral("昨天"));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestOlvaneTime)
#include "tst_olvane_time.moc"
