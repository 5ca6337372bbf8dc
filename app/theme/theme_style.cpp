/*
 * Paints check boxes from the check-box theme of the widget's theme and sizes their indicator,
 * leaving every other primitive and metric to the wrapped QProxyStyle. drawPrimitive fills a
 * rounded box and strokes a tick, or a dash for the partial state. An unchecked box gets only an
 * outline, whose colour depends on whether the widget is on paper.
 */
#include "theme/theme_style.h"

#include "theme/theme.h"
#include "theme/theme_style_sheet.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

namespace veyra {

void VeyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
    QPainter *painter, const QWidget *widget) const
{
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const VeyCheckBoxTheme &theme = VeyTheme::of(widget)->checkBox;
    const bool checked = option->state & State_On;
    const bool partial = option->state & State_NoChange;
    // Half the outline width is taken off each side so the stroke, which is centred on the path,
    // stays inside option->rect: a 2 px outline on an 18 px rect gives a 16 px box.
    const double inset = theme.outlineWidth / 2;
    const QRectF box = QRectF(option->rect).adjusted(inset, inset, -inset, -inset);

    // save() and restore() bracket the opacity, pen and brush changes so none of them leaks into
    // later painting.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(option->state & State_Enabled))
        painter->setOpacity(theme.disabledOpacity);
    if (checked || partial) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.fillSelected);
        painter->drawRoundedRect(box, theme.radius, theme.radius);
        // The mark's stroke scales with the box: an 18 px box gets a 2 px line.
        QPen mark(theme.checkColor, box.width() / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(mark);
        painter->setBrush(Qt::NoBrush);
        QPainterPath path;
        if (partial) {
            path.moveTo(box.left() + box.width() * 0.25, box.center().y());
            path.lineTo(box.right() - box.width() * 0.25, box.center().y());
        } else {
            path.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
            path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
            path.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
        }
        painter->drawPath(path);
    } else {
        // Paper is white in both themes: its boxes keep the light theme's outline.
        const QColor outline
            = VeyTheme::onPaper(widget) ? VeyTheme::lightPalette().muted : theme.outlineColor;
        painter->setPen(QPen(outline, theme.outlineWidth));
        painter->setBrush(theme.fillUnselected);
        painter->drawRoundedRect(box, theme.radius, theme.radius);
    }
    painter->restore();
}

int VeyStyle::pixelMetric(
    PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
        return VeyThemeStyleSheet::lengthPx(VeyTheme::of(widget)->checkBox.size);
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace veyra
