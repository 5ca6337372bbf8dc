/*
 * Converts between logical pixels and points at the primary screen's logical DPI, or 96 without a
 * screen; at 96 DPI, 12 pixels are 9 points.
 */
#include "theme/text_units.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

namespace veyra {

namespace {

double logicalDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

} // namespace

double pointsFromPixels(double pixels)
{
    return pixels * 72.0 / logicalDpi();
}

double pixelSizeOf(const QFont &font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * logicalDpi() / 72.0;
}

} // namespace veyra
