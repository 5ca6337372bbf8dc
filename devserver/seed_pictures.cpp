/*
 * Draws a placeholder landscape for a media path and encodes it. A SHA-1 of the path, with
 * "_thumb." folded to ".", gives a 64-bit seed. Bit ranges of that seed pick the shape, hue, sun
 * position and hill outlines, so a path and its thumbnail get the same scene at different sizes.
 * The painting goes into an offscreen QImage, then into PNG or JPEG bytes after the extension.
 */
#include "devserver/seed_pictures.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtGlobal>

namespace veyra::devserver {

QByteArray drawSeedPicture(const QString &path)
{
    const bool thumbnail = path.contains(QStringLiteral("_thumb."));
    // The same picture for the same file in every run; a thumbnail shows its picture, smaller.
    const QByteArray digest = QCryptographicHash::hash(
        QString(path).replace(QStringLiteral("_thumb."), QStringLiteral(".")).toUtf8(),
        QCryptographicHash::Sha1);
    quint64 seed = 0;
    // The seed is the first eight digest bytes, read big-endian.
    for (int i = 0; i < 8; ++i)
        seed = (seed << 8) | quint8(digest.at(i));
    // Landscape, portrait or square, as photos come.
    static constexpr QSize kShapes[] = { { 640, 420 }, { 420, 560 }, { 520, 520 } };
    // For example seed % 3 == 1 gives 420×560, or 210×280 for a thumbnail.
    QSize size = kShapes[seed % 3];
    if (thumbnail)
        size /= 2;
    const int hue = int((seed >> 4) % 360);

    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 70, 245));
    sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 110, 215));
    painter.fillRect(image.rect(), sky);

    const qreal w = size.width();
    const qreal h = size.height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((hue + 40) % 360, 60, 255));
    const qreal sun = w * 0.09;
    // (seed >> 12) % 60 is 0..59, so the sun's centre lies between 0.2w and 0.79w; at w = 640 that
    // is 128 to about 506.
    painter.drawEllipse(QPointF(w * (0.2 + qreal((seed >> 12) % 60) / 100.0), h * 0.25), sun, sun);

    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath hills;
        hills.moveTo(0, h);
        const qreal base = h * (0.58 + 0.14 * layer);
        const int peaks = 3 + int((seed >> (16 + layer)) % 3);
        for (int i = 0; i <= peaks; ++i) {
            const qreal x = w * i / peaks;
            const qreal lift = h * (0.08 + 0.1 * qreal((seed >> (i + layer * 5)) % 5) / 4.0);
            // Even points rise by the full lift, between 0.08h and 0.18h, and odd ones by 0.3 of
            // it, so the outline alternates peaks and dips.
            hills.lineTo(x, base - (i % 2 == 0 ? lift : lift * 0.3));
        }
        hills.lineTo(w, h);
        hills.closeSubpath();
        painter.setBrush(
            QColor::fromHsv((hue + 150 + layer * 20) % 360, 90 + layer * 40, 150 - layer * 40));
        painter.drawPath(hills);
    }
    // Painting must end before the image is encoded.
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool png = path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    image.save(&buffer, png ? "PNG" : "JPEG", png ? -1 : 85);
    return bytes;
}

} // namespace veyra::devserver
