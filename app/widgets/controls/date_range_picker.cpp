/*
 * Shows a summary label above a calendar for picking a span of days, and pick() runs the picker
 * inside a ContentDialog. m_start and m_end hold the choice: both are invalid when nothing is
 * picked, only m_start is valid after a first press, and both are valid once the span is complete.
 * Every press goes through pressDay, which updates the two dates, repaints the tinted days and the
 * summary through paintRange, and emits rangeChanged. pick() enables its confirm button only while
 * range() has a value, and turns the dialog's answer back into a DateRange.
 */
#include "widgets/controls/date_range_picker.h"

#include "l10n.h"
#include "widgets/content_dialog.h"
#include "widgets/kit_look.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace veyra {

DateRangePicker::DateRangePicker(
    QDate first, QDate last, std::optional<DateRange> current, QWidget *parent)
    : QWidget(parent)
    , m_calendar(new QCalendarWidget)
    , m_summary(new QLabel)
{
    setObjectName(QStringLiteral("dateRangePicker"));
    m_calendar->setObjectName(QStringLiteral("dateRangeCalendar"));
    m_summary->setObjectName(QStringLiteral("dateRangeSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setAlignment(Qt::AlignCenter);
    m_calendar->setDateRange(first, last);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    // A current range is used only when both ends are valid, and each end is clamped into
    // first..last: a range of 1 to 20 March with first = 5 March starts on 5 March.
    if (current && current->start.isValid() && current->end.isValid()) {
        m_start = std::clamp(current->start, first, last);
        m_end = std::clamp(current->end, first, last);
        // The calendar opens on the range's end; with no range it opens on the last selectable
        // day.
        m_calendar->setSelectedDate(m_end);
    } else {
        m_calendar->setSelectedDate(last);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_summary);
    layout->addWidget(m_calendar);
    // Both a mouse click and keyboard activation choose a day.
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateRangePicker::pressDay);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateRangePicker::pressDay);
    paintRange();
}

std::optional<DateRange> DateRangePicker::range() const
{
    // A range exists only once both ends are set; a lone start gives none.
    if (!m_start.isValid() || !m_end.isValid())
        return std::nullopt;
    return DateRange { m_start, m_end };
}

void DateRangePicker::pressDay(QDate day)
{
    // Days outside the selectable span are ignored and emit nothing.
    if (day < m_calendar->minimumDate() || day > m_calendar->maximumDate())
        return;
    // Starts over when nothing is picked yet or a span is already complete; the end is cleared so
    // that the next press completes the span.
    if (!m_start.isValid() || m_end.isValid()) {
        m_start = day;
        m_end = QDate();
    } else if (day < m_start) {
        m_end = m_start;
        m_start = day;
    } else {
        // A second press on or after the start ends the span there; pressing the start day again
        // gives a one-day span.
        m_end = day;
    }
    paintRange();
    Q_EMIT rangeChanged();
}

void DateRangePicker::paintRange()
{
    const KitLook look = KitLook::at(this);
    // A null QDate clears the format of every day, so days from an earlier span lose their tint
    // before the new one is painted.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat inside;
    QColor tint = look.palette().primary;
    // The days inside the span get the primary colour at 18% opacity; the two ends get it solid.
    tint.setAlphaF(0.18);
    inside.setBackground(tint);
    QTextCharFormat ends;
    ends.setBackground(look.palette().primary);
    ends.setForeground(look.palette().onPrimary);
    if (m_start.isValid()) {
        // With only a start, that single day is painted as an end.
        const QDate last = m_end.isValid() ? m_end : m_start;
        for (QDate day = m_start; day <= last; day = day.addDays(1))
            m_calendar->setDateTextFormat(day, day == m_start || day == last ? ends : inside);
    }
    // The summary is empty with no start, ends in the dash with only a start, and otherwise reads
    // start – end.
    const QString format = QStringLiteral("yyyy-MM-dd");
    if (!m_start.isValid())
        m_summary->setText(QString());
    else if (!m_end.isValid())
        m_summary->setText(m_start.toString(format) + QStringLiteral(" – "));
    else
        m_summary->setText(
            m_start.toString(format) + QStringLiteral(" – ") + m_end.toString(format));
}

void DateRangePicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Repaints on theme changes, except for reparenting.
    if (isThemeChange(event) && event->type() != QEvent::ParentChange)
        paintRange();
}

QCoro::Task<std::optional<DateRange>> DateRangePicker::pick(
    QWidget *context, QDate first, QDate last, std::optional<DateRange> current)
{
    auto *picker = new DateRangePicker(first, last, current);
    auto *dialog = new ContentDialog(QString(), picker);
    dialog->addAnswerButton(L10n::tr(QStringLiteral("cancel")), DialogOverlay::ButtonKind::Text,
        QStringLiteral("cancelButton"), {});
    QPushButton *confirm = dialog->addButton(L10n::tr(QStringLiteral("confirm")),
        DialogOverlay::ButtonKind::Primary, QStringLiteral("confirmButton"));
    // Confirm starts enabled only when the initial span is complete, and the rangeChanged
    // connection below keeps it in step.
    confirm->setEnabled(picker->range().has_value());
    connect(confirm, &QPushButton::clicked, dialog, [dialog, picker] {
        // Answers the two days as a QList<QDate>, the form that is read back after the await.
        if (const std::optional<DateRange> range = picker->range())
            dialog->finish(QVariant::fromValue(QList<QDate> { range->start, range->end }));
    });
    connect(picker, &DateRangePicker::rangeChanged, confirm,
        [confirm, picker] { confirm->setEnabled(picker->range().has_value()); });
    const std::optional<QVariant> answer = co_await dialog->open(context);
    // An empty optional from the dialog gives no range.
    if (!answer)
        co_return std::nullopt;
    const QList<QDate> days = answer->value<QList<QDate>>();
    // QList::value gives invalid dates for a short list instead of failing.
    co_return DateRange { days.value(0), days.value(1) };
}

} // namespace veyra
