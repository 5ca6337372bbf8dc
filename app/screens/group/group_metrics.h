#pragma once

namespace veyra {

// Sizes of the group pages, in logical pixels before the text scale.
struct GroupMetrics
{
    double cellWidth = 72;
    double cellBadge = 44;
    double cellGap = 6;
    double gridSpacing = 8;
    double qrSide = 200;
    double qrFrame = 12;

    static const GroupMetrics &standard()
    {
        static const GroupMetrics metrics;
        return metrics;
    }
};

} // namespace veyra
