#pragma once

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

namespace veyra {

class Spinner;

// Wraps a scrolling list: pulling down past the top (a drag anywhere on the list, its rows
// included, or the wheel turned up while the list is at its top) by the threshold runs the
// refresher, and the spinner above
// the list stays until the refresher has finished. refresh() starts the same from code. One
// refresh runs at a time.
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
};

} // namespace veyra
