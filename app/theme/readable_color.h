#pragma once

#include <QColor>

namespace veyra {

// How far apart two opaque colours are to the eye, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);

// The text colour as it is, when it reads at that ratio on the ground; otherwise the same hue
// and saturation at the nearest lightness that does (black or white at worst).
QColor readableOn(const QColor &text, const QColor &ground, double ratio = 4.5);

// The colour at its own opacity laid over an opaque ground, as the opaque colour the eye sees.
QColor laidOver(const QColor &color, const QColor &ground);

} // namespace veyra
