#include "widgets/qr_code_view.h"

#include <QPainter>
#include <qrencode.h>

#include <memory>

namespace veyra {

namespace {

// Four modules of white on each side, as the symbology asks.
constexpr int kQuietModules = 4;

QImage encode(const QString &payload)
{
    const QByteArray utf8 = payload.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return {};
    const int width = code->width;
    const int total = width + 2 * kQuietModules;
    QImage modules(total, total, QImage::Format_Grayscale8);
    modules.fill(Qt::white);
    for (int y = 0; y < width; ++y) {
        uchar *line = modules.scanLine(y + kQuietModules);
        for (int x = 0; x < width; ++x) {
            // The lowest bit of each byte says whether the module is dark.
            if (code->data[y * width + x] & 1)
                line[x + kQuietModules] = 0;
        }
    }
    return modules;
}

} // namespace

QrCodeView::QrCodeView(const QString &payload, int side, QWidget *parent)
    : QWidget(parent)
    , m_payload(payload)
    , m_side(side)
    , m_modules(encode(payload))
{
    setObjectName(QStringLiteral("qrCodeView"));
    setFixedSize(side, side);
}

QImage QrCodeView::render(int side) const
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (m_modules.isNull())
        return image;
    // Whole pixels per module keep the edges sharp; what remains widens the white margin.
    const int total = m_modules.width();
    const int module = std::max(1, side / total);
    const int offset = (side - module * total) / 2;
    QPainter painter(&image);
    painter.drawImage(QRect(offset, offset, module * total, module * total), m_modules);
    return image;
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    QImage image = render(int(m_side * ratio));
    image.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), image);
}

} // namespace veyra
