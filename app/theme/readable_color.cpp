/*
 * Measures contrast between colours from their relative luminance and uses it to pick a readable
 * text colour. contrastRatio is the measure readableOn tests with: readableOn keeps the text's hue
 * and saturation and moves only its lightness until the ratio is met. laidOver flattens a
 * translucent colour onto its ground, so that its contrast can be measured.
 */
#include "theme/readable_color.h"

#include <algorithm>
#include <cmath>

namespace veyra {

namespace {

double channel(double value)
{
    // Undoes the sRGB gamma for one channel in 0..1: a straight line below 0.04045 and a power
    // curve above it.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF())
        + 0.0722 * channel(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the ratio finite for black: white on black gives 1.05 / 0.05 = 21, and equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &text, const QColor &ground, double ratio)
{
    if (contrastRatio(text, ground) >= ratio)
        return text;
    const QColor hsl = text.toHsl();
    const double hue = hsl.hslHueF();
    const double saturation = hsl.hslSaturationF();
    const double lightness = hsl.lightnessF();
    const auto at = [&](double l) {
        QColor shifted = QColor::fromHslF(hue, saturation, std::clamp(l, 0.0, 1.0));
        shifted.setAlphaF(text.alphaF());
        return shifted;
    };
    // The smallest step away from the text's own lightness, lighter or darker, that reads.
    constexpr int kSteps = 400;
    // Steps of 1/400 in lightness, trying lighter before darker at each distance, so a tie goes to
    // the lighter colour; a candidate outside 0..1 is skipped, not clamped.
    for (int step = 1; step <= kSteps; ++step) {
        const double change = double(step) / kSteps;
        for (const double l : { lightness + change, lightness - change }) {
            if (l < 0.0 || l > 1.0)
                continue;
            const QColor candidate = at(l);
            if (contrastRatio(candidate, ground) >= ratio)
                return candidate;
        }
    }
    // Reached only when no lightness meets the ratio: the end, black or white, that contrasts more
    // with the ground.
    return contrastRatio(Qt::black, ground) >= contrastRatio(Qt::white, ground) ? at(0.0) : at(1.0);
}

QColor laidOver(const QColor &color, const QColor &ground)
{
    const QColor over = color.toRgb();
    const QColor under = ground.toRgb();
    const float a = over.alphaF();
    // The ground's own alpha is not used, and the result is always opaque.
    return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a),
        over.greenF() * a + under.greenF() * (1 - a), over.blueF() * a + under.blueF() * (1 - a));
}

} // namespace veyra
