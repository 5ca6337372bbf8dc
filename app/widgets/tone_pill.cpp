/*
 * Maps a tone to a colour, a tint and a label size, and paints a rounded pill from them. The free
 * functions let painted rows draw pills without a widget. TonePill stores text and tone, and sizes
 * and paints itself with those same functions.
 */
#include "widgets/tone_pill.h"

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

QColor pillToneColor(PillTone tone, const KitLook &look)
{
    switch (tone) {
    case PillTone::Alert:
        return look.palette().error;
    case PillTone::Calm:
        return look.theme->overlay.success;
    case PillTone::Highlight:
        return look.palette().primary;
    case PillTone::Neutral:
        // Neutral falls through to secondaryText, as does any value outside the enum.
        break;
    }
    return look.palette().secondaryText;
}

KitLook::Tinted tonePillColors(PillTone tone, const KitLook &look)
{
    return look.tinted(pillToneColor(tone, look), 0.14);
}

QSizeF tonePillSize(const QString &text, const KitLook &look)
{
    const double width = QFontMetricsF(pillFont(look)).horizontalAdvance(text);
    // The width is the text advance plus padding on both sides. The height is the scaled tag
    // height, whatever the text.
    return QSizeF(width + 2 * look.metrics.tagPadding, look.scaled(look.metrics.tagHeight));
}

void paintTonePill(
    QPainter &painter, const QRectF &box, const QString &text, PillTone tone, const KitLook &look)
{
    const KitLook::Tinted colors = tonePillColors(tone, look);
    // Saving and restoring leaves the caller's painter as it was, which rows that paint several
    // pills with one painter rely on.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.tint);
    // A radius of half the height makes the ends fully round, whatever the width.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(colors.ink);
    painter.setFont(pillFont(look));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

TonePill::TonePill(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TonePill::setPill(const QString &text, PillTone tone)
{
    // The same text and tone return early, so there is no needless relayout.
    if (text == m_text && tone == m_tone)
        return;
    m_text = text;
    m_tone = tone;
    updateGeometry();
    update();
}

QSize TonePill::sizeHint() const
{
    const QSizeF size = tonePillSize(m_text, KitLook::at(this));
    return QSize(qCeil(size.width()), qCeil(size.height()));
}

void TonePill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintTonePill(painter, QRectF(rect()), m_text, m_tone, KitLook::at(this));
}

void TonePill::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event)) {
        updateGeometry();
        update();
    }
}

} // namespace veyra
