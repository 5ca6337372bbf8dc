/*
 * Turns ISO timestamps into fixed Chinese labels in local time, with "now" taken from the injected
 * clock. Each public function parses through parseIsoLocal, pads numbers with two, and counts
 * calendar days with dayDistance. The divider and the action-sheet label treat a missing or broken
 * time as now. The row label returns nothing, or the raw text, instead.
 */
#include "utils/olvane_time.h"

#include "utils/iso_time.h"

#include <cstdlib>

namespace veyra {

namespace {

QDateTime parseOrNow(const std::optional<QString> &iso, const Clock &clock)
{
    // A missing or unparsable time falls back to the clock's now, converted to local time.
    return parseIsoLocal(iso).value_or(clock.now().toLocalTime());
}

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString hoursMinutes(const QDateTime &time)
{
    return two(time.time().hour()) + QLatin1Char(':') + two(time.time().minute());
}

// Calendar days rather than elapsed time between midnights, which a daylight-saving change makes
// 23 or 25 hours long.
qint64 dayDistance(const QDateTime &time, const QDateTime &now)
{
    // The result is positive when the time lies before now. For example, 23:58 yesterday against
    // 00:03 today gives 1, though only five minutes passed. A future day gives a negative count.
    return time.date().daysTo(now.date());
}

QString monthDay(const QDate &date)
{
    return QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
}

QString yearMonthDay(const QDate &date)
{
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

} // namespace

QString chatTimeDivider(const std::optional<QString> &iso, const Clock &clock)
{
    const QDateTime now = clock.now().toLocalTime();
    const QDateTime time = parseIsoLocal(iso).value_or(now);
    const qint64 days = dayDistance(time, now);
    if (days == 0)
        return QStringLiteral("今天 ") + hoursMinutes(time);
    if (days == 1)
        return QStringLiteral("昨天 ") + hoursMinutes(time);
    // Any other distance, future days included, falls to the date forms; the year is left out only
    // within the current year.
    if (time.date().year() == now.date().year())
        return monthDay(time.date()) + QLatin1Char(' ') + hoursMinutes(time);
    return yearMonthDay(time.date()) + QLatin1Char(' ') + hoursMinutes(time);
}

bool needTimeDivider(const std::optional<QString> &current, const std::optional<QString> &previous,
    const Clock &clock)
{
    const auto older = parseIsoLocal(previous);
    if (!older)
        return true;
    const QDateTime time = parseOrNow(current, clock);
    if (time.date() != older->date())
        return true;
    // Minutes are whole and truncated, so 5 min 59 s gives 5 and no divider, while 6 min gives
    // one. llabs makes the order of the two times irrelevant.
    const qint64 minutes = std::llabs(older->msecsTo(time) / 60000);
    return minutes > 5;
}

QString messageTimeLabel(const std::optional<QString> &iso, const Clock &clock)
{
    const QDateTime time = parseOrNow(iso, clock);
    const QDate date = time.date();
    return QStringLiteral("%1-%2-%3 ").arg(date.year()).arg(two(date.month()), two(date.day()))
        + hoursMinutes(time);
}

QString olvaneTimeLabel(const std::optional<QString> &iso, const Clock &clock)
{
    if (!iso || iso->isEmpty())
        return {};
    const auto time = parseIsoLocal(iso);
    // Text that does not parse is shown as received rather than replaced by now.
    if (!time)
        return *iso;
    const QDateTime now = clock.now().toLocalTime();
    const qint64 days = dayDistance(*time, now);
    if (days == 0)
        return QStringLiteral("今天 ") + hoursMinutes(*time);
    if (days == 1)
        return QStringLiteral("昨天 ") + hoursMinutes(*time);
    if (time->date().year() == now.date().year())
        return monthDay(time->date());
    return yearMonthDay(time->date());
}

} // namespace veyra
