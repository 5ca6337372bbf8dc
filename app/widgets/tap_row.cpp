/*
 * Runs a stored callback when a left-button release lands inside the row, and skips an empty
 * callback.
 */
#include "widgets/tap_row.h"

#include <QMouseEvent>

namespace veyra {

TapRow::TapRow(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void TapRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Releases that end outside the row after a press inside it are not taps.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

} // namespace veyra
