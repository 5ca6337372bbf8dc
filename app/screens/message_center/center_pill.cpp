/*
 * Colours, sizes and paints the message center's pills, and wraps one in a fixed-size widget. The
 * free functions take the look as an argument and need no widget. CenterPill calls the same size
 * and paint functions with the look at itself, so its size hint matches its drawing.
 */
#include "screens/message_center/center_pill.h"

#include "widgets/kit_look.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace veyra {

namespace {

QFont pillFont(const KitLook &look)
{
    return look.font(look.theme->textTheme.labelSmall, QFont::DemiBold);
}

} // namespace

QColor centerToneColor(CenterTone tone, const KitLook &look)
{
    switch (tone) {
    case CenterTone::Alert:
        return look.palette().error;
    case CenterTone::Calm:
        return look.theme->overlay.success;
    case CenterTone::Highlight:
        return look.palette().primary;
    case CenterTone::Neutral:
        // Neutral falls through to the secondary text colour.
        break;
    }
    return look.palette().secondaryText;
}

QSizeF centerPillSize(const QString &text, const KitLook &look)
{
    const double width = QFontMetricsF(pillFont(look)).horizontalAdvance(text);
    return QSizeF(width + 2 * look.metrics.tagPadding, look.scaled(look.metrics.tagHeight));
}

void paintCenterPill(
    QPainter &painter, const QRectF &box, const QString &text, CenterTone tone, const KitLook &look)
{
    const QColor color = centerToneColor(tone, look);
    QColor tint = color;
    // The fill is the tone at 14% opacity, and the text takes the full tone.
    tint.setAlphaF(0.14);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    // A radius of half the height gives fully rounded ends.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(color);
    painter.setFont(pillFont(look));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

CenterPill::CenterPill(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CenterPill::setPill(const QString &text, CenterTone tone)
{
    // An unchanged pill neither lays out again nor repaints. A new text may change the width,
    // hence updateGeometry.
    if (text == m_text && tone == m_tone)
        return;
    m_text = text;
    m_tone = tone;
    updateGeometry();
    update();
}

QSize CenterPill::sizeHint() const
{
    const QSizeF size = centerPillSize(m_text, KitLook::at(this));
    // Rounded up so the text's fractional width is never clipped.
    return QSize(qCeil(size.width()), qCeil(size.height()));
}

void CenterPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCenterPill(painter, QRectF(rect()), m_text, m_tone, KitLook::at(this));
}

void CenterPill::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A theme change can alter the font and the colours, so the size hint and the painting are
    // redone.
    if (isThemeChange(event)) {
        updateGeometry();
        update();
    }
}

} // namespace veyra
