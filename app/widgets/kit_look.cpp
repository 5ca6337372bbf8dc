/*
 * Builds a KitLook from the theme and text scale in force at a widget, and derives fonts, scaled
 * lengths and tint and ink pairs from it. isThemeChange picks out the events after which a widget
 * should read its look again.
 */
#include "widgets/kit_look.h"

#include "theme/readable_color.h"

#include <QEvent>
#include <QtMath>

namespace veyra {

KitLook KitLook::at(const QWidget *place)
{
    return KitLook { VeyTheme::of(place), VeyTheme::textScaleAt(place) };
}

QFont KitLook::font(const VeyTextStyle &style, int weight) const
{
    VeyTextStyle chosen = style;
    if (weight > 0)
        chosen.fontWeight = weight;
    return chosen.font(textScale);
}

int KitLook::scaled(double length) const
{
    // The scale is floored at 1 and the result rounded up: a length of 20 gives 20 at scale 0.9
    // and 25 at scale 1.25.
    return qCeil(length * qMax(1.0, textScale));
}

KitLook::Tinted KitLook::tinted(const QColor &color, double tintAlpha) const
{
    QColor tint = color;
    tint.setAlphaF(tintAlpha);
    QColor ink = color;
    // Each ground adjusts the ink left by the ground before it, each time against the tint laid
    // over that ground.
    for (const QColor &ground :
        { palette().pageBackground, palette().surface, palette().inputFill })
        ink = readableOn(ink, laidOver(tint, ground));
    return { tint, ink };
}

bool isThemeChange(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ParentChange:
        return true;
    default:
        return false;
    }
}

} // namespace veyra
