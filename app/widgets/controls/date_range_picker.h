#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QLabel;

namespace veyra {

struct DateRange
{
    QDate start;
    QDate end;
    bool operator==(const DateRange &) const = default;
};

// A calendar that picks a range of days between a first and a last selectable day: the first
// press sets the start, the second the end (in either order), a third starts over. The days
// chosen are tinted; the summary above reads start – end.
class DateRangePicker : public QWidget
{
    Q_OBJECT

public:
    DateRangePicker(QDate first, QDate last, std::optional<DateRange> current = std::nullopt,
        QWidget *parent = nullptr);

    std::optional<DateRange> range() const;
    // Chooses as a user pressing the two days would.
    void pressDay(QDate day);
    QCalendarWidget *calendar() const { return m_calendar; }

    // Shows the picker as a dialog over the window of `context`; answers the range confirmed,
    // or none when cancelled.
    static QCoro::Task<std::optional<DateRange>> pick(
        QWidget *context, QDate first, QDate last, std::optional<DateRange> current);

Q_SIGNALS:
    void rangeChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintRange();

    QCalendarWidget *m_calendar;
    QLabel *m_summary;
    QDate m_start;
    QDate m_end;
};

} // namespace veyra
