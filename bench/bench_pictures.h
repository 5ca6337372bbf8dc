#pragma once

// Pictures for the benchmarks' media: written once into a folder and served to the painted lists
// as cached files, so scrolling decodes real pictures without waiting on the network.

#include "widgets/media_image_services.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

namespace veyra::bench {

inline constexpr int kPictures = 100;

// The picture a media URL stands for: the number in its last segment, modulo kPictures.
inline void servePictures(const QString &folder)
{
    for (int i = 0; i < kPictures; ++i) {
        QImage image(480, 360, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 360 / kPictures, 160, 220));
        QPainter painter(&image);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
        painter.end();
        image.save(QDir(folder).filePath(QStringLiteral("%1.jpg").arg(i)));
    }
    const auto file = [folder](QString url) -> QCoro::Task<std::optional<QString>> {
        const QString name = url.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
        co_return QDir(folder).filePath(QStringLiteral("%1.jpg").arg(name.toInt() % kPictures));
    };
    MediaImageServices::process().cachedFile = file;
    MediaImageServices::process().fetchToCache = file;
}

} // namespace veyra::bench
