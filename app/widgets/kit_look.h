#pragma once

#include "theme/kit_metrics.h"
#include "theme/theme.h"

#include <QFont>

#include <memory>

class QEvent;
class QWidget;

namespace veyra {

// What a kit piece draws with at its place: the theme and text scale in force there and the
// kit's sizes. Read anew on every paint and theme change, so nothing has to be rebuilt.
struct KitLook
{
    std::shared_ptr<const VeyThemeData> theme;
    double textScale = 1.0;
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();

    static KitLook at(const QWidget *place);

    const VeyPalette &palette() const { return theme->palette; }
    // A style's font under the text scale, optionally at another weight.
    QFont font(const VeyTextStyle &style, int weight = 0) const;
    // A box that holds text grows with the text scale, never below its standard size.
    int scaled(double length) const;
    // A faint tint of the colour (the colour at that opacity) and text or an icon of the colour
    // on it, in its own hue deepened or lightened until it reads over any of the theme's grounds.
    struct Tinted
    {
        QColor tint;
        QColor ink;
    };
    Tinted tinted(const QColor &color, double tintAlpha) const;
};

// A change that may alter the theme or the text scale at a widget: the palette, font or style
// sheet flowing down from a themed ancestor, or a new parent.
bool isThemeChange(const QEvent *event);

} // namespace veyra
