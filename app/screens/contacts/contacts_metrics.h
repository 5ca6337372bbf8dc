#pragma once

#include <QRgb>

#include <chrono>

namespace veyra {

// Sizes, timings and the two fixed colours of the contacts tab, in logical pixels; the rest
// comes from the kit's metrics and the theme.
struct ContactsMetrics
{
    // The letter rail: one cell per letter, with gaps around the column.
    double railCellWidth = 20;
    double railCellHeight = 16;
    double railGapHorizontal = 3;
    double railGapVertical = 8;

    // The bubble that flashes the picked letter; the same in both themes.
    double bubbleSide = 64;
    double bubbleRadius = 12;
    double bubbleFontSize = 28;
    QRgb bubbleFill = 0x8A000000;
    QRgb bubbleText = 0xFFFFFFFF;
    std::chrono::milliseconds bubbleHold { 700 };
    std::chrono::milliseconds jumpScroll { 100 };

    // Friend rows are cards with a small gap around them; chips wrap under the name.
    double cardMarginHorizontal = 12;
    double cardMarginVertical = 3;
    double cardRadius = 10;
    double chipSpacing = 6;
    double chipRunSpacing = 4;
    double starSize = 16;
    double headerTop = 10;
    double headerBottom = 4;

    static const ContactsMetrics &standard()
    {
        static const ContactsMetrics metrics;
        return metrics;
    }
};

} // namespace veyra
