#pragma once

namespace veyra {

// Sizes of the user profile, private chat and group card pages, in logical pixels; the rest comes
// from the kit's metrics and the theme.
struct ProfilePageMetrics
{
    static constexpr double profileAvatar = 68;
    static constexpr double groupAvatar = 80;
    static constexpr double memberCircle = 48;
    static constexpr double detailLabelWidth = 76;
    static constexpr double enterButtonHeight = 44;
};

} // namespace veyra
