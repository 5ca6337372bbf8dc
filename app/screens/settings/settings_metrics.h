#pragma once

namespace veyra {

// Sizes of the settings page beyond the kit's metrics, in logical pixels.
struct SettingsMetrics
{
    // The volume slider at the end of its row: a slider's own size is a short groove without room
    // for its handle, which stands out of the groove on both sides.
    double volumeSliderWidth = 160;
    double volumeSliderHeight = 26;

    static const SettingsMetrics &standard()
    {
        static const SettingsMetrics metrics;
        return metrics;
    }
};

} // namespace veyra
