#pragma once

#include "theme/theme_data.h"

#include <QColor>
#include <QRgb>

namespace veyra {

// The colours that carry meaning in the console, and its few sizes. Accent, warning, amber and
// muted follow the theme, so they read on its grounds in both.
struct AdminLook
{
    // Group chat badges: a light icon on a soft green, deep enough for the icon to stand out;
    // private chats: deep green on beige. Alike in both themes.
    static constexpr QRgb kGroupBadgeIcon = 0xFFFDFCF9;
    static constexpr QRgb kGroupBadgeFill = 0xFF769B89;
    static constexpr QRgb kPrivateBadgeIcon = 0xFF4A6B5B;
    static constexpr QRgb kPrivateBadgeFill = 0xFFF0EDE6;

    static constexpr double kGap = 12;
    static constexpr double kErrorPadding = 24;
    static constexpr double kDetailLabelWidth = 80;
    static constexpr double kCardSpacing = 10;
    static constexpr double kSmallSpinner = 16;

    static QColor accent(const VeyPalette &palette) { return palette.primary; }
    static QColor warning(const VeyPalette &palette) { return palette.error; }
    static QColor muted(const VeyPalette &palette) { return palette.muted; }
    static QColor amber(const VeyPalette &palette) { return palette.caution; }
    // The tint of resolved reports and of the chat id strip.
    static QColor tint(const VeyPalette &palette) { return palette.inputFill; }
};

} // namespace veyra
