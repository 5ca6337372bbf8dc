/*
 * Draws a round status badge, a filled circle with a tick for Success or a cross otherwise, sized
 * from the theme and centred in the largest square that fits the widget.
 */
#include "screens/update/status_mark.h"

#include "theme/theme.h"

#include <QPainter>

#include <cmath>

namespace veyra {

StatusMark::StatusMark(Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    // A fixed policy keeps the theme's size from sizeHint instead of letting layouts stretch the
    // mark.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusMark::sizeHint() const
{
    const int size = int(std::lround(VeyTheme::of(this)->overlay.statusMarkSize));
    return { size, size };
}

void StatusMark::paintEvent(QPaintEvent *)
{
    const auto theme = VeyTheme::of(this);
    // The mark uses the largest centred square. For example, a 40×30 widget paints a 30×30 box
    // starting at x 5.
    const double size = std::min(width(), height());
    const QRectF box((width() - size) / 2, (height() - size) / 2, size, size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_kind == Kind::Success ? theme->overlay.success : theme->colorScheme.error);
    painter.drawEllipse(box);
    // The stroke scales with the mark, so a 24-pixel box gives a 2-pixel line. Both kinds draw
    // their stroke in onError.
    QPen pen(theme->colorScheme.onError, size / 12);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // Maps fractions of the box to points, so the tick and the cross keep their proportions at any
    // size.
    const auto at = [&](double x, double y) {
        return box.topLeft() + QPointF(box.width() * x, box.height() * y);
    };
    if (m_kind == Kind::Success) {
        const QPointF tick[] = { at(0.28, 0.52), at(0.44, 0.67), at(0.73, 0.37) };
        painter.drawPolyline(tick, 3);
    } else {
        painter.drawLine(at(0.34, 0.34), at(0.66, 0.66));
        painter.drawLine(at(0.66, 0.34), at(0.34, 0.66));
    }
}

} // namespace veyra
