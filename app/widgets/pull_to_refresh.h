#pragma once

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QWheelEvent;

namespace veyra {

class Spinner;

// Wraps a scrolling list: pulling down past the top (a drag anywhere on the list, its rows
// included, or the wheel turned up while the list is at its top) by the threshold runs the
// refresher, and the spinner above the list stays until the refresher has finished. refresh()
// starts the same from code. One refresh runs at a time, and one pull runs it once: a pull by the
// wheel lasts until the wheel rests or turns the other way, however many steps it takes.
class PullToRefresh : public QWidget
{
    Q_OBJECT

public:
    using Refresher = std::function<QCoro::Task<>()>;

    explicit PullToRefresh(QAbstractScrollArea *area, QWidget *parent = nullptr);

    void setRefresher(Refresher refresher) { m_refresher = std::move(refresher); }
    // Does nothing while a refresh runs.
    void refresh();
    bool isRefreshing() const { return m_refreshing; }
    double pullDistance() const { return m_pull; }
    QAbstractScrollArea *area() const { return m_area; }

Q_SIGNALS:
    void refreshStarted();
    void refreshFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void watch(QWidget *widget);
    // Answers whether the step was taken as part of a pull.
    bool wheelStep(const QWheelEvent &wheel);
    QCoro::Task<> run();
    bool atTop() const;
    void setPull(double pull);
    void release();
    void layoutChildren();

    QAbstractScrollArea *m_area;
    Spinner *m_spinner;
    Refresher m_refresher;
    bool m_refreshing = false;
    bool m_dragging = false;
    QPointF m_lastPosition;
    double m_pull = 0;
    std::optional<quint64> m_lastWheelStep; // its time stamp
    bool m_wheelPullSpent = false; // the wheel's pull of now has refreshed already
};

} // namespace veyra
