#pragma once

class QFont;

namespace veyra {

// The themes size text in logical pixels; QFont and style sheets size it in points.
double pointsFromPixels(double pixels);
// The size of a font in logical pixels, however it was set.
double pixelSizeOf(const QFont &font);

} // namespace veyra
