/*
 * Paints the scanner's camera area from three pieces of state. Each setter stores its value and
 * calls update(), and paintEvent reads all of them in a fixed order: the dark ground, the latest
 * picture, the square outline, the no-camera text inside the square, and last the hint bubble.
 * Later steps are drawn over earlier ones, so the square and hint always lie on top of the
 * picture.
 */
#include "screens/qr/qr_scan_view.h"

#include "widgets/kit_look.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace veyra {

namespace {

// The camera area is dark in either theme, like a viewfinder.
constexpr QRgb kGround = 0xFF101214;
constexpr QRgb kFrameColor = 0xFFFFFFFF;
constexpr QRgb kBubble = 0x99000000;

} // namespace

QrScanView::QrScanView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("qrScanView"));
}

// Only stores the picture and schedules a repaint; the scaling and cropping happen in paintEvent,
// so a frame arriving before the first show or a resize costs nothing extra.
void QrScanView::setFrame(const QImage &frame)
{
    m_frame = frame;
    update();
}

void QrScanView::setCameraMissing(bool missing)
{
    m_missing = missing;
    update();
}

void QrScanView::setHint(const QString &hint)
{
    m_hint = hint;
    update();
}

void QrScanView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgba(kGround));
    const KitLook look = KitLook::at(this);
    if (!m_frame.isNull()) {
        // Cover the area, cropping what sticks out, as a viewfinder does.
        const QSizeF scaled = QSizeF(m_frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(
            QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.drawImage(target, m_frame);
    }

    // Centred whatever the area's size: in a 400x400 area the 250-pixel square starts at 75, 75.
    const QRectF square(
        (width() - kFrameSide) / 2.0, (height() - kFrameSide) / 2.0, kFrameSide, kFrameSide);
    painter.setPen(QPen(QColor::fromRgba(kFrameColor), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(square, 8, 8);

    const QFont font = look.font(look.theme->textTheme.bodyMedium);
    painter.setFont(font);
    // The no-camera text is word-wrapped inside the square, so the square's size limits how wide
    // it runs.
    if (m_missing) {
        painter.setPen(QColor::fromRgba(kFrameColor));
        painter.drawText(
            square, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("未找到可用的摄像头"));
    }
    if (!m_hint.isEmpty()) {
        const QFontMetricsF metrics(font);
        const double pad = look.metrics.chipPadding;
        const QSizeF text(metrics.horizontalAdvance(m_hint), metrics.height());
        // The bubble's bottom edge ends exactly kHintBottom above the area's bottom: top = height
        // - kHintBottom - textHeight - pad and height = textHeight + pad. It has pad on each side
        // and pad / 2 above and below; a 120-wide text with pad 8 gives a 136-wide bubble.
        const QRectF bubble((width() - text.width()) / 2 - pad,
            height() - kHintBottom - text.height() - pad, text.width() + 2 * pad,
            text.height() + pad);
        QPainterPath path;
        // A corner radius of half the height gives the bubble round ends.
        path.addRoundedRect(bubble, bubble.height() / 2, bubble.height() / 2);
        painter.fillPath(path, QColor::fromRgba(kBubble));
        painter.setPen(QColor::fromRgba(kFrameColor));
        painter.drawText(bubble, Qt::AlignCenter, m_hint);
    }
}

} // namespace veyra
