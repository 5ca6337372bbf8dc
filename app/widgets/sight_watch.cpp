/*
 * Tracks whether its widget can be seen from three sources: the widget's show and hide events, its
 * window's expose events, and the overlaysChanged signal of each navigator above it. follow()
 * rebinds the window and navigator listeners to wherever the widget sits now, and runs on every
 * show. reassess() recomputes whether the widget is seen and emits seenChanged() only when the
 * answer changes. isCovered() walks up the parents, checking their overlay stacks.
 */
#include "widgets/sight_watch.h"

#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace veyra {

SightWatch::SightWatch(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
    widget->installEventFilter(this);
    // A widget that is already shown gets no Show event, so follow() runs now. m_seen starts
    // false, so a widget that is visible at once emits true.
    if (widget->isVisible())
        follow();
}

bool SightWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget) {
        // A widget moved to another parent is hidden and shown again there.
        if (event->type() == QEvent::Show)
            follow();
        else if (event->type() == QEvent::Hide)
            reassess();
    } else if (watched == m_window && event->type() == QEvent::Expose) {
        reassess();
    }
    // Events are only observed, never consumed.
    return false;
}

void SightWatch::follow()
{
    // Old connections are dropped, so a reparented widget stops reacting to the navigators it has
    // left.
    for (const QMetaObject::Connection &connection : std::as_const(m_layers))
        disconnect(connection);
    m_layers.clear();
    // Every overlay layer lies in a navigator.
    for (const QWidget *w = m_widget->parentWidget(); w; w = w->parentWidget()) {
        if (const auto *navigator = qobject_cast<const Navigator *>(w))
            m_layers << connect(
                navigator->overlay(), &OverlayLayer::overlaysChanged, this, &SightWatch::reassess);
    }
    // The handle is null while no native window exists; reassess() then counts the widget as
    // unseen.
    QWindow *window = m_widget->window()->windowHandle();
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (window)
            window->installEventFilter(this);
    }
    reassess();
}

void SightWatch::reassess()
{
    const bool seen = m_widget->isVisible() && m_window && m_window->isExposed() && !isCovered();
    if (seen == m_seen)
        return;
    m_seen = seen;
    Q_EMIT seenChanged(seen);
}

bool SightWatch::isCovered() const
{
    const QWidget *child = m_widget;
    for (const QWidget *w = m_widget->parentWidget(); w; child = w, w = w->parentWidget()) {
        if (const auto *layer = qobject_cast<const OverlayLayer *>(w)) {
            const QList<QWidget *> overlays = layer->overlays();
            const qsizetype at = overlays.indexOf(const_cast<QWidget *>(child));
            // Here the child was found in the overlays and is not the last one, so a newer overlay
            // lies above it.
            if (at >= 0 && at + 1 < overlays.size())
                return true;
        } else if (const auto *navigator = qobject_cast<const Navigator *>(w)) {
            // A navigator with any overlay covers everything in it except its overlay layer.
            // Children of that layer were already judged by the branch above.
            if (child != navigator->overlay() && !navigator->overlay()->isEmpty())
                return true;
        }
    }
    return false;
}

} // namespace veyra
