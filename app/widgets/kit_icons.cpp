#include "widgets/kit_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace veyra {

namespace {

class KitIconEngine final : public QIconEngine
{
public:
    KitIconEngine(KitIcon icon, QColor color)
        : m_icon(icon)
        , m_color(color)
    { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4);
        paintKitIcon(*painter, m_icon, rect, color);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(
        const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
    QIconEngine *clone() const override { return new KitIconEngine(m_icon, m_color); }

private:
    KitIcon m_icon;
    QColor m_color;
};

} // namespace

void paintKitIcon(QPainter &painter, KitIcon icon, const QRectF &box, const QColor &color)
{
    const double side = qMin(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    auto at = [&](double x, double y) {
        return QPointF(square.left() + x * side, square.top() + y * side);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, qMax(1.0, side * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (icon) {
    case KitIcon::Search:
        painter.drawEllipse(QRectF(at(0.14, 0.14), at(0.68, 0.68)));
        painter.drawLine(at(0.64, 0.64), at(0.86, 0.86));
        break;
    case KitIcon::Back:
        path.moveTo(at(0.62, 0.18));
        path.lineTo(at(0.3, 0.5));
        path.lineTo(at(0.62, 0.82));
        painter.drawPath(path);
        break;
    case KitIcon::Chevron:
        path.moveTo(at(0.4, 0.22));
        path.lineTo(at(0.68, 0.5));
        path.lineTo(at(0.4, 0.78));
        painter.drawPath(path);
        break;
    case KitIcon::Close:
        painter.drawLine(at(0.25, 0.25), at(0.75, 0.75));
        painter.drawLine(at(0.75, 0.25), at(0.25, 0.75));
        break;
    case KitIcon::Plus:
        painter.drawLine(at(0.5, 0.2), at(0.5, 0.8));
        painter.drawLine(at(0.2, 0.5), at(0.8, 0.5));
        break;
    case KitIcon::Check:
        path.moveTo(at(0.2, 0.52));
        path.lineTo(at(0.42, 0.74));
        path.lineTo(at(0.8, 0.3));
        painter.drawPath(path);
        break;
    case KitIcon::MoreHorizontal:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (double x : { 0.22, 0.5, 0.78 })
            painter.drawEllipse(at(x, 0.5), side * 0.08, side * 0.08);
        break;
    case KitIcon::Pin:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        path.moveTo(at(0.36, 0.14));
        path.lineTo(at(0.64, 0.14));
        path.lineTo(at(0.6, 0.44));
        path.lineTo(at(0.74, 0.58));
        path.lineTo(at(0.26, 0.58));
        path.lineTo(at(0.4, 0.44));
        path.closeSubpath();
        painter.drawPath(path);
        painter.setPen(pen);
        painter.drawLine(at(0.5, 0.58), at(0.5, 0.88));
        break;
    case KitIcon::BrokenPicture:
        path.moveTo(at(0.14, 0.2));
        path.lineTo(at(0.86, 0.2));
        path.lineTo(at(0.86, 0.5));
        path.lineTo(at(0.7, 0.6));
        path.lineTo(at(0.56, 0.5));
        path.lineTo(at(0.42, 0.62));
        path.lineTo(at(0.14, 0.56));
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawLine(at(0.14, 0.72), at(0.14, 0.82));
        painter.drawLine(at(0.14, 0.82), at(0.86, 0.82));
        painter.drawLine(at(0.86, 0.82), at(0.86, 0.7));
        painter.drawEllipse(at(0.34, 0.36), side * 0.06, side * 0.06);
        break;
    case KitIcon::ChatBubble:
        path.addRoundedRect(QRectF(at(0.12, 0.16), at(0.88, 0.7)), side * 0.14, side * 0.14);
        painter.drawPath(path);
        painter.drawLine(at(0.3, 0.7), at(0.24, 0.86));
        painter.drawLine(at(0.24, 0.86), at(0.46, 0.7));
        break;
    }
    painter.restore();
}

QIcon kitIcon(KitIcon icon, const QColor &color)
{
    return QIcon(new KitIconEngine(icon, color));
}

} // namespace veyra
