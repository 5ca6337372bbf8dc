/*
 * Wraps a scroll area so that pulling down at its top, by a left-button drag or by wheel steps,
 * opens a strip above it with a spinner and, past a threshold, starts the refresher. The event
 * filter sits on the viewport and on every widget below it. setPull() is the only place the pull
 * changes: it clamps the value, shows the spinner and lays the area out below the strip. refresh()
 * runs the refresher as a detached task guarded by m_refreshing, holding the strip at the
 * indicator height until the task ends.
 */
#include "widgets/pull_to_refresh.h"

#include "theme/kit_metrics.h"
#include "utils/err.h"
#include "widgets/spinner.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtMath>

namespace veyra {

PullToRefresh::PullToRefresh(QAbstractScrollArea *area, QWidget *parent)
    : QWidget(parent)
    , m_area(area)
    , m_spinner(new Spinner(this))
{
    setObjectName(QStringLiteral("pullToRefresh"));
    // The area becomes this widget's child, and layoutChildren() sets its geometry.
    area->setParent(this);
    watch(area->viewport());
    m_spinner->hide();
}

void PullToRefresh::watch(QWidget *widget)
{
    // The rows of a scroll area may be widgets of their own: a drag that starts on one of them
    // pulls as well as one that starts on the viewport.
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

void PullToRefresh::refresh()
{
    if (m_refreshing)
        return;
    // A call while a refresh runs is ignored, so a pull held past the threshold starts only one
    // refresh.
    startDetached(run(), QStringLiteral("PullToRefresh.refresh"));
}

QCoro::Task<> PullToRefresh::run()
{
    // The widget may be deleted while the refresher is awaited; the guard lets the task end
    // without touching it.
    QPointer self(this);
    m_refreshing = true;
    setPull(VeyKitMetrics::standard().pullIndicator);
    Q_EMIT refreshStarted();
    try {
        if (m_refresher)
            co_await m_refresher();
    } catch (...) {
        reportError(QStringLiteral("PullToRefresh.refresh"), std::current_exception());
    }
    if (!self)
        co_return;
    m_refreshing = false;
    setPull(0);
    Q_EMIT refreshFinished();
}

bool PullToRefresh::atTop() const
{
    const QScrollBar *bar = m_area->verticalScrollBar();
    // A missing vertical scroll bar counts as being at the top.
    return !bar || bar->value() <= bar->minimum();
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    QWidget *viewport = m_area->viewport();
    // Events from widgets outside the viewport pass through untouched.
    if (!widget || (widget != viewport && !viewport->isAncestorOf(widget)))
        return false;
    if (event->type() == QEvent::ChildAdded) {
        // Rows added later get the filter too, so drags that start on them also pull.
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            watch(child);
        return false;
    }
    // A wheel turn a row does not take reaches the viewport anyway; count it there once.
    if (event->type() == QEvent::Wheel)
        return widget == viewport && wheelStep(*static_cast<QWheelEvent *>(event));
    if (m_refreshing)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && atTop()) {
            m_dragging = true;
            m_lastPosition = mouse->globalPosition();
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const double delta = mouse->globalPosition().y() - m_lastPosition.y();
        m_lastPosition = mouse->globalPosition();
        setPull(m_pull + delta);
        // The move is eaten only while there is pull, so the area does not scroll under the strip.
        // A drag of 30 px down from the top gives a pull of 30 and is consumed; pushing back to 0
        // lets moves through again.
        return m_pull > 0;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            return false;
        m_dragging = false;
        // The press and the release reach the area either way.
        release();
        return false;
    default:
        return false;
    }
}

bool PullToRefresh::wheelStep(const QWheelEvent &wheel)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    // Steps come while a refresh runs too: they go on with the pull that started it.
    const quint64 at = wheel.timestamp();
    // A step continues the same wheel gesture only if it comes within pullWheelRest of the
    // previous step, is not timestamped earlier, and does not begin a new scroll phase.
    const bool goesOn = m_lastWheelStep && at >= *m_lastWheelStep
        && at - *m_lastWheelStep < quint64(metrics.pullWheelRest.count())
        && wheel.phase() != Qt::ScrollBegin;
    m_lastWheelStep = at;
    const int delta = wheel.angleDelta().y();
    const bool pulls = delta > 0 && atTop();
    // A new gesture, or a step that does not pull, clears the spent flag, so the next gesture may
    // pull again.
    if (!goesOn || !pulls)
        m_wheelPullSpent = false;
    if (m_refreshing)
        return false;
    if (!pulls) {
        setPull(0);
        return false;
    }
    // After a gesture has started a refresh, its later steps are eaten without adding pull, so one
    // fling starts one refresh.
    if (m_wheelPullSpent)
        return true;
    // One standard notch (angle delta 120) adds pullPerWheelNotch; a high-resolution step of 40
    // adds a third of it.
    setPull(m_pull + delta / double(QWheelEvent::DefaultDeltasPerStep) * metrics.pullPerWheelNotch);
    if (m_pull >= metrics.pullThreshold) {
        m_wheelPullSpent = true;
        refresh();
    }
    return true;
}

void PullToRefresh::release()
{
    if (m_pull >= VeyKitMetrics::standard().pullThreshold)
        refresh();
    else
        setPull(0);
}

void PullToRefresh::setPull(double pull)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    // The pull stays between 0 and 1.5 times the threshold; for example, a threshold of 80 allows
    // at most 120.
    pull = qBound(0.0, pull, metrics.pullThreshold * 1.5);
    if (pull == m_pull)
        return;
    m_pull = pull;
    m_spinner->setVisible(pull > 0);
    layoutChildren();
}

void PullToRefresh::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void PullToRefresh::layoutChildren()
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    // The strip never grows past the indicator height, though the pull may. A fractional pull
    // rounds up, so 12.3 gives a strip of 13.
    const int strip = qMin(qCeil(m_pull), qCeil(metrics.pullIndicator));
    m_area->setGeometry(0, strip, width(), height() - strip);
    const QSize side = m_spinner->sizeHint();
    // The spinner is centred across the strip and within its height, its top clamped to 0 when the
    // strip is shorter than the spinner.
    m_spinner->setGeometry(
        QRect(QPoint((width() - side.width()) / 2, qMax(0, (strip - side.height()) / 2)), side));
}

} // namespace veyra
