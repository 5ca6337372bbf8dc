#include "widgets/app_logo.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace veyra {

namespace {

const QImage &logoImage()
{
    // Named as PNG: guessing the format would open every image-format plugin on the first frame.
    static const QImage image = [] {
        QImageReader reader(QStringLiteral(":/assets/images/logo_new.png"), "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }();
    return image;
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
    const QImage &image = logoImage();
    if (image.isNull())
        return;
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(
        QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace veyra
