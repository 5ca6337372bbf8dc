/*
 * Watches the target's mouse events through an event filter. A left press starts a one-shot timer
 * on the given or system clock, and its firing emits triggered; moving past the touch slop,
 * releasing, hiding or leaving stops it. A right press emits at once, and both its press and its
 * release are consumed.
 */
#include "widgets/long_press.h"

#include "theme/kit_metrics.h"
#include "utils/clock.h"

#include <QMouseEvent>

namespace veyra {

LongPress::LongPress(QWidget *target, Clock *clock)
    : QObject(target)
    , m_target(target)
    , m_clock(clock ? *clock : Clock::system())
{
    target->installEventFilter(this);
}

LongPress::~LongPress() = default;

bool LongPress::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_target)
        return false;
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint position = mouse->position().toPoint();
        if (mouse->button() == Qt::RightButton) {
            cancel();
            Q_EMIT triggered(position);
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            m_fired = false;
            m_pressPosition = position;
            m_hold = m_clock.singleShot(metrics.longPressHold, [this] {
                m_hold.reset();
                m_fired = true;
                Q_EMIT triggered(m_pressPosition);
            });
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint moved = mouse->position().toPoint() - m_pressPosition;
        // With no timer running, as on hover, moves change nothing.
        if (m_hold && moved.manhattanLength() > metrics.touchSlop)
            cancel();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton)
            return true;
        // Only a release that ends a long press that has fired is consumed; an earlier release
        // passes on as a click.
        const bool swallow = m_fired;
        cancel();
        m_fired = false;
        return swallow;
    }
    case QEvent::Hide:
    case QEvent::Leave:
        cancel();
        return false;
    default:
        return false;
    }
}

void LongPress::cancel()
{
    m_hold.reset();
}

} // namespace veyra
