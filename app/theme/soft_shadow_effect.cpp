/*
 * Draws a blurred shadow under a rounded box by stretching a small pre-blurred tile around it,
 * then draws the widget on top. tile() paints a rounded rectangle of the corner radius plus the
 * spread into an alpha picture, blurs it with a separable Gaussian, tints it with the shadow
 * colour and caches the pixmap for one device pixel ratio. draw() cuts that tile into a
 * three-by-three grid and stretches the corner and edge pieces over the source's offset rectangle,
 * skipping the centre. boundingRectFor widens the repaint area by reach() on every side of the
 * offset box, so that the blur is not clipped.
 */
#include "theme/soft_shadow_effect.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace veyra {

namespace {

// A Gaussian blur of an 8-bit coverage picture, one direction at a time; `sigma` in pixels.
void blurCoverage(QImage &coverage, double sigma)
{
    if (sigma <= 0)
        return;
    // The kernel covers three standard deviations on each side: sigma 2 gives half 6 and 13
    // weights. They are normalised to sum 1, so an area fully covered well inside the shape stays
    // at 255.
    const int half = int(std::ceil(sigma * 3));
    std::vector<double> kernel(size_t(2 * half + 1));
    double sum = 0;
    for (int i = -half; i <= half; ++i) {
        kernel[size_t(i + half)] = std::exp(-double(i * i) / (2 * sigma * sigma));
        sum += kernel[size_t(i + half)];
    }
    for (double &weight : kernel)
        weight /= sum;
    const int width = coverage.width();
    const int height = coverage.height();
    std::vector<double> line;
    const auto pass = [&](int lines, int length, auto at) {
        line.resize(size_t(length));
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < length; ++i) {
                double value = 0;
                for (int k = -half; k <= half; ++k) {
                    const int from = i + k;
                    // Samples past the image edge count as empty and the weights are not
                    // renormalised, so coverage fades towards the border instead of being
                    // repeated.
                    if (from >= 0 && from < length)
                        value += kernel[size_t(k + half)] * at(l, from);
                }
                line[size_t(i)] = value;
            }
            // Each line is blurred into a separate buffer first: writing in place would feed
            // already blurred values into the rest of the same line.
            for (int i = 0; i < length; ++i)
                at(l, i) = uchar(std::clamp(std::lround(line[size_t(i)]), 0L, 255L));
        }
    };
    // A horizontal pass over the rows, then a vertical pass over the columns; together the two
    // one-dimensional blurs make the two-dimensional Gaussian.
    pass(height, width, [&](int y, int x) -> uchar & { return coverage.scanLine(y)[x]; });
    pass(width, height, [&](int x, int y) -> uchar & { return coverage.scanLine(y)[x]; });
}

} // namespace

VeySoftShadowEffect::VeySoftShadowEffect(
    const VeyShadow &shadow, double cornerRadius, QObject *parent)
    : QGraphicsEffect(parent)
    , m_shadow(shadow)
    , m_cornerRadius(std::max(0.0, cornerRadius))
{ }

double VeySoftShadowEffect::reach() const
{
    // Rounded up to whole logical pixels; a negative spread adds nothing. Blur 12 with spread 0
    // reaches 12.
    return std::ceil(m_shadow.blurRadius + std::max(0.0, m_shadow.spreadRadius));
}

QRectF VeySoftShadowEffect::boundingRectFor(const QRectF &rect) const
{
    const double out = reach();
    return rect.united(rect.translated(m_shadow.offset).adjusted(-out, -out, out, out));
}

const QPixmap &VeySoftShadowEffect::tile(qreal pixelRatio) const
{
    // The tile is rebuilt only when the pixel ratio changes: the shadow and the radius are fixed
    // once the effect is built.
    if (!m_tile.isNull() && m_tile.devicePixelRatio() == pixelRatio)
        return m_tile;
    const double corner = reach() + m_cornerRadius;
    // The corners, and one pixel of straight edge between them to stretch.
    const int side = int(std::ceil((2 * corner + 1) * pixelRatio));
    QImage coverage(side, side, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(pixelRatio, pixelRatio);
        // The box is inset by the blur alone, so the blur has room inside the tile; a spread grows
        // the box and its radius instead.
        const double inset = reach() - std::max(0.0, m_shadow.spreadRadius);
        const double radius = m_cornerRadius + std::max(0.0, m_shadow.spreadRadius);
        QPainterPath box;
        box.addRoundedRect(
            QRectF(inset, inset, 2 * corner + 1 - 2 * inset, 2 * corner + 1 - 2 * inset), radius,
            radius);
        painter.fillPath(box, Qt::black);
    }
    // The blur radius spans about two standard deviations, as in the style sheets' shadows.
    blurCoverage(coverage, m_shadow.blurRadius / 2 * pixelRatio);
    // Each pixel takes the shadow colour with its alpha scaled by the blurred coverage, stored
    // premultiplied.
    QImage shaded(side, side, QImage::Format_ARGB32_Premultiplied);
    const QColor &color = m_shadow.color;
    for (int y = 0; y < side; ++y) {
        const uchar *from = coverage.constScanLine(y);
        auto *to = reinterpret_cast<QRgb *>(shaded.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // Coverage 128 roughly halves the colour's alpha; coverage 0 leaves the pixel fully
            // transparent.
            const int alpha = color.alpha() * from[x] / 255;
            to[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), alpha));
        }
    }
    m_tile = QPixmap::fromImage(std::move(shaded));
    m_tile.setDevicePixelRatio(pixelRatio);
    return m_tile;
}

void VeySoftShadowEffect::draw(QPainter *painter)
{
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    const double out = reach();
    const QRectF box = source.translated(m_shadow.offset).adjusted(-out, -out, out, out);
    const qreal pixelRatio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap &picture = tile(pixelRatio);
    // A box smaller than two corners takes half of each.
    const double corner = std::min({ out + m_cornerRadius, box.width() / 2, box.height() / 2 });
    // The tile's own corner, always out plus the radius; the corner used on the box may be smaller
    // for a small box.
    const double tileCorner = out + m_cornerRadius;
    const double tileSide = 2 * tileCorner + 1;
    const double xs[] = { box.left(), box.left() + corner, box.right() - corner, box.right() };
    const double ys[] = { box.top(), box.top() + corner, box.bottom() - corner, box.bottom() };
    // The tile's source columns and rows: a box corner smaller than the tile's takes only the
    // outer part of each tile corner.
    const double us[] = { 0, corner, tileSide - corner, tileSide };
    // The edge pieces all stretch the one pixel between the tile's corners, from tileCorner to
    // tileCorner + 1, along the box's straight sides.
    const double centre[] = { 0, tileCorner, tileCorner + 1, tileSide };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The middle is under the box, which covers it.
            if (row == 1 && column == 1)
                continue;
            // The middle column and row read only that one-pixel strip; the outer ones read the
            // corner spans from us.
            const double u0 = column == 1 ? centre[1] : us[column];
            const double u1 = column == 1 ? centre[2] : us[column + 1];
            const double v0 = row == 1 ? centre[1] : us[row];
            const double v1 = row == 1 ? centre[2] : us[row + 1];
            const QRectF target(
                xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]);
            if (target.isEmpty())
                continue;
            // The source rectangle is scaled to device pixels, since the pixmap's pixels are
            // device pixels.
            painter->drawPixmap(target, picture,
                QRectF(u0 * pixelRatio, v0 * pixelRatio, (u1 - u0) * pixelRatio,
                    (v1 - v0) * pixelRatio));
        }
    }
    // The widget is drawn last, over the shadow, and covers the middle piece that was skipped.
    drawSource(painter);
}

} // namespace veyra
