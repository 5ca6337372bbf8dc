#pragma once

#include "theme/theme_data.h"

#include <QColor>
#include <QRgb>

namespace veyra {

// The colours that carry meaning in the console, and its few sizes. Accent, warning and muted
// follow the theme (the light theme's are the console's own); amber has no theme role and is
// drawn alike in both themes.
struct AdminLook
{
    static constexpr QRgb kAmber = 0xFFD4A85C;
    // Group chat badges: a light icon on a soft green; private chats: deep green on beige.
    static constexpr QRgb kGroupBadgeIcon = 0xFFFDFCF9;
    static constexpr QRgb kGroupBadgeFill = 0xFF8FAD9E;
    static constexpr QRgb kPrivateBadgeIcon = 0xFF4A6B5B;
    static constexpr QRgb kPrivateBadgeFill = 0xFFF0EDE6;
    static constexpr int kEmptyIconAlpha = 80;

    static constexpr double kEmptyIcon = 56;
    static constexpr double kErrorIcon = 48;
    static constexpr double kGap = 12;
    static constexpr double kErrorPadding = 24;
    static constexpr double kDetailLabelWidth = 80;
    static constexpr double kCardSpacing = 10;
    static constexpr double kSmallSpinner = 16;

    static QColor accent(const VeyPalette &palette) { return palette.primary; }
    static QColor warning(const VeyPalette &palette) { return palette.error; }
    static QColor muted(const VeyPalette &palette) { return palette.muted; }
    static QColor amber() { return QColor::fromRgba(kAmber); }
    // The tint of resolved reports and of the chat id strip.
    static QColor tint(const VeyPalette &palette) { return palette.inputFill; }
};

} // namespace veyra
