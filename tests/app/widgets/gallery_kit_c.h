#pragma once

class QWidget;

namespace veyra::gallery {

// A page with every piece of widget kit C: painted lists (a feed with a loader row, a reversed
// history), tabs with badges, a segmented control, a slider, checkbox rows, chip scrollers, a
// picture pager, the date-range calendar, the icon set and an app bar with coloured and text
// actions. Pictures are drawn into a temporary folder and served through the media services.
QWidget *buildKitCPage();

} // namespace veyra::gallery
