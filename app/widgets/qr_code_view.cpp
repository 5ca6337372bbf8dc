/*
 * Encodes the text once, at construction, into a grayscale image with one pixel per module: black
 * for dark, white for light. render() paints a white rounded ground the size of the whole widget
 * and lays the dark modules over it, rounding every module edge to whole device pixels.
 * paintEvent() calls render() at the screen's pixel ratio on each paint. If encoding fails, the
 * module image stays null and only the ground is drawn.
 */
#include "widgets/qr_code_view.h"

#include <QPainter>
#include <QPainterPath>
#include <qrencode.h>

#include <cmath>
#include <memory>

namespace veyra {

namespace {

QImage encode(const QString &payload)
{
    const QByteArray utf8 = payload.toUtf8();
    // Version 0 lets libqrencode pick the smallest version that holds the bytes at medium error
    // correction. The unique_ptr frees the code on every return path. A null result gives a null
    // image, which isValid() and render() test for.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return {};
    const int width = code->width;
    QImage modules(width, width, QImage::Format_Grayscale8);
    // The image is filled white first, so only dark modules need writing; a value of 0 then marks
    // a dark module, which is what render() tests for.
    modules.fill(Qt::white);
    for (int y = 0; y < width; ++y) {
        uchar *line = modules.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // The lowest bit of each byte says whether the module is dark.
            if (code->data[y * width + x] & 1)
                line[x] = 0;
        }
    }
    return modules;
}

} // namespace

QrCodeView::QrCodeView(const QString &payload, int side, int margin, QWidget *parent)
    : QWidget(parent)
    , m_payload(payload)
    , m_side(side)
    , m_margin(margin)
    , m_modules(encode(payload))
{
    setObjectName(QStringLiteral("qrCodeView"));
    setFixedSize(sizeHint());
}

QSize QrCodeView::sizeHint() const
{
    const int total = m_side + 2 * m_margin;
    return { total, total };
}

QImage QrCodeView::render(qreal scale) const
{
    // The size is in device pixels. For example, side 200 and margin 16 give 232 logical pixels,
    // or 464 at scale 2.
    const QSize size = sizeHint() * scale;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_margin * scale;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    if (m_modules.isNull())
        return image;
    // Module edges fall on whole device pixels, so the edges stay sharp and the code spans the
    // side exactly; modules differ by at most a pixel, which scanners take in their stride.
    const int count = m_modules.width();
    const qreal origin = m_margin * scale;
    // For example, side 200 at scale 1 with a 29-module code gives a step of about 6.9. With
    // origin 16 the edges fall at 16, 23, 30, 37, 44, 50, so the modules are 7 or 6 pixels wide.
    const qreal step = m_side * scale / count;
    // Neighbouring modules share one rounded edge, so they never leave a gap or overlap.
    const auto edge = [&](int i) { return int(std::lround(origin + i * step)); };
    for (int y = 0; y < count; ++y) {
        const uchar *line = m_modules.constScanLine(y);
        for (int x = 0; x < count; ++x) {
            if (line[x] == 0)
                painter.fillRect(
                    QRect(edge(x), edge(y), edge(x + 1) - edge(x), edge(y + 1) - edge(y)),
                    Qt::black);
        }
    }
    return image;
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    QImage image = render(ratio);
    // Tagging the image with the ratio makes drawImage map it back onto the logical size instead
    // of drawing it ratio times as large.
    image.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), image);
}

} // namespace veyra
