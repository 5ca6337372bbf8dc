#pragma once

#include <QRgb>

#include <chrono>

namespace veyra {

// Sizes, timings and the fixed colours of the main screen and its conversation list, in logical
// pixels before the text scale. The colours read the same in both themes unless named dark.
struct MainMetrics
{
    double titleBarHeight = 48;
    double titleLogo = 28;
    double titleNameSize = 16;
    double titleGap = 10;
    double searchWidth = 220;
    double searchHeight = 32;
    double sidebarWidth = 200;
    double sidebarGap = 8;
    double navItemHeight = 44;
    double navIcon = 22;
    double navLabelSize = 14;
    double navPadding = 16;
    double navRadius = 10;
    double navBadgeHeight = 16;
    double navBadgeMinWidth = 16;
    double navBadgeFontSize = 9;
    std::chrono::milliseconds navHighlight { 200 };
    double paneHeaderHeight = 48;
    double paneTitleSize = 16;

    // Conversation rows.
    double rowAvatar = 48;
    double rowPadding = 16;
    double rowVerticalPadding = 12;
    double rowGap = 12;
    double rowLineGap = 4;
    double pinBadge = 16;
    double pinBadgeRing = 1.5;
    double unreadPillHeight = 20;
    double unreadPillPadding = 6;
    double unreadDot = 10;
    double headerRowHeight = 40;
    double headerArrow = 18;
    double swipeIcon = 22;
    QRgb deviceSyncRow = 0xFFE3F2FD;
    QRgb deviceSyncRowDark = 0xFF20303F;
    QRgb unreadRed = 0xFFD32F2F;
    QRgb markReadAction = 0xFF9E9E9E;
    QRgb hideAction = 0xFFD4756B;
    QRgb accent = 0xFF6B8F7E;
    QRgb onAction = 0xFFFFFFFF;

    static const MainMetrics &standard()
    {
        static const MainMetrics metrics;
        return metrics;
    }
};

} // namespace veyra
