#include "widgets/app_logo.h"

#include <QImageReader>
#include <QPainter>

namespace veyra {

namespace {

// Decoded straight to the device pixels it is drawn at: the file's full size held for the whole
// run would cost several times the picture on screen.
QImage logoFittedInto(const QSize &box)
{
    // Named as PNG: guessing the format would open every image-format plugin on the first frame.
    QImageReader reader(QStringLiteral(":/assets/images/logo_new.png"), "png");
    reader.setAutoDetectImageFormat(false);
    const QSize full = reader.size();
    if (full.isEmpty() || box.isEmpty())
        return {};
    const QSize fitted = full.scaled(box, Qt::KeepAspectRatio);
    if (fitted != full)
        reader.setScaledSize(fitted);
    return reader.read();
}

} // namespace

AppLogo::AppLogo(int side, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
{
    setObjectName(QStringLiteral("appLogo"));
    setFixedSize(side, side);
}

QSize AppLogo::sizeHint() const
{
    return { m_side, m_side };
}

void AppLogo::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    const QSize box = (QSizeF(size()) * ratio).toSize();
    if (m_pictureBox != box) {
        m_picture = logoFittedInto(box);
        m_pictureBox = box;
    }
    if (m_picture.isNull())
        return;
    const QSizeF fitted = QSizeF(m_picture.size()) / ratio;
    const QRectF target(
        QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
}

} // namespace veyra
