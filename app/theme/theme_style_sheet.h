#pragma once

#include "theme/theme_data.h"

#include <QPalette>
#include <QString>

namespace veyra {

// Turns a theme into what Qt Widgets draw with: a palette and a style sheet.
class VeyThemeStyleSheet
{
public:
    static QPalette palette(const VeyThemeData &theme);
    // Sizes of the text styles are multiplied by the text scale.
    static QString build(const VeyThemeData &theme, double textScale);

    static QString color(const QColor &color);
    // Style sheet lengths are whole pixels; a hairline is still drawn, and a negative margin
    // stays negative.
    static int lengthPx(double length);
};

} // namespace veyra
