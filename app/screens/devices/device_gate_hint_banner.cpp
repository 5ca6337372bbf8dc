/*
 * A word-wrapped, centered notice label that ignores the mouse and starts hidden. placeIn sets its
 * geometry inside a given area, inset by the compact gap on the left, right and top.
 */
#include "screens/devices/device_gate_hint_banner.h"

#include "theme/kit_metrics.h"
#include "theme/theme.h"

namespace veyra {

DeviceGateHintBanner::DeviceGateHintBanner(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("deviceGateHintBanner"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    VeyTheme::setRole(this, VeyRole::Notice);
    // The overlay beneath keeps taking the presses.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void DeviceGateHintBanner::placeIn(const QRect &area)
{
    const int margin = int(VeyKitMetrics::standard().compactGap);
    // The width is clamped at zero when the area is narrower than both margins together.
    const int width = std::max(0, area.width() - 2 * margin);
    // The height comes from heightForWidth, so the label is as tall as its text needs when wrapped
    // at that width.
    setGeometry(area.left() + margin, area.top() + margin, width, heightForWidth(width));
}

} // namespace veyra
