/*
 * Turns a picked picture or video into the file that gets uploaded. A picture is read on a worker
 * thread, decoded upright, shrunk so its longer side fits kMaxSide, drawn onto white and encoded
 * as JPEG at falling qualities until it fits the byte limit. The JPEG goes into a new folder under
 * the private temporary folder and is marked temporary, so deleteIfTemporary can remove it after
 * sending. When decoding, encoding or writing the copy fails, the picked file itself is used,
 * provided it is within kMaxImageBytes. A video is only checked for presence and size, never
 * re-encoded.
 */
#include "services/media_prepare.h"

#include "utils/err.h"
#include "utils/file_write.h"
#include "utils/private_temp.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

namespace veyra {

namespace {

// Set through setTemporaryFolder; while empty, copies go into privateTempFolder().
std::optional<QString> s_temporaryFolder;

// What reading the picked file found: its size, and its bytes when they could be read.
struct PickedFile
{
    std::optional<qint64> size;
    std::optional<QByteArray> bytes;
};

// Runs on a worker thread. A missing path or a folder leaves both fields empty; an open or read
// error keeps the size but drops the bytes. prepareImage treats both cases as unreadable.
PickedFile readPicked(const QString &path)
{
    PickedFile picked;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return picked;
    picked.size = info.size();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError)
            picked.bytes = std::move(bytes);
    }
    return picked;
}

std::optional<qint64> sizeOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return info.size();
}

// Nothing from a worker that threw: the caller falls back to the picked file.
std::optional<MediaPrepare::CompressOutcome> compressGuarded(const QByteArray &bytes)
{
    try {
        return MediaPrepare::_compressImage(bytes);
    } catch (...) {
        return std::nullopt;
    }
}

// The picked file goes up unchanged and is marked not temporary, so deleteIfTemporary never
// removes the user's own file. It must still fit the image limit.
PreparedMedia fallbackToOriginal(const QString &path, qint64 size)
{
    if (size > MediaPrepare::kMaxImageBytes)
        throw MediaPrepareException::imageTooLarge();
    return PreparedMedia { path, false };
}

// Writes the JPEG into a new folder of its own. Answers the file, or none after removing what
// was half written.
std::optional<QString> writeCopy(const QByteArray &jpeg)
{
    const std::optional<QString> root = s_temporaryFolder ? s_temporaryFolder : privateTempFolder();
    if (!root)
        return std::nullopt;
    QTemporaryDir folder(*root + QStringLiteral("/veyra_media_XXXXXX"));
    if (!folder.isValid())
        return std::nullopt;
    // Without this the QTemporaryDir destructor would delete the folder, and with it the copy
    // being returned.
    folder.setAutoRemove(false);
    // The name only has to be distinct inside a folder that was just created. Microseconds since
    // the epoch are enough for that.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const QString path = QDir::toNativeSeparators(folder.path() + QStringLiteral("/veyra_")
        + QString::number(micros) + QStringLiteral(".jpg"));

    QFile file(path);
    // NewOnly refuses to open an existing file. The copy counts as written only when it opened,
    // the write reported no failure, and the size on disk equals the JPEG length; that last check
    // catches a short write.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)
        && !FileWrites::write(file, jpeg);
    file.close();
    written = written && QFileInfo(path).size() == jpeg.size();
    if (written)
        return path;
    // A failed removal is reported, not thrown. The caller still falls back to the picked file.
    if (QFile::exists(path) && !QFile::remove(path))
        reportError(QStringLiteral("MediaPrepare.prepareImage.cleanup"),
            QStringLiteral("cannot delete the half-written copy: ") + file.errorString());
    return std::nullopt;
}

// An empty array means the encoder failed, which _compressImage turns into encodeFailed.
QByteArray encodeJpeg(const QImage &image, int quality)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return buffer.data();
}

} // namespace

MediaPrepareException::MediaPrepareException(MediaPrepareErrorKind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_what(m_message.toUtf8())
{ }

MediaPrepareException MediaPrepareException::imageUnreadable()
{
    return { MediaPrepareErrorKind::compressionFailed, QStringLiteral("图片压缩失败，请更换图片") };
}

MediaPrepareException MediaPrepareException::imageTooLarge()
{
    return { MediaPrepareErrorKind::tooLarge, QStringLiteral("图片压缩后仍超过 10MB，请更换图片") };
}

MediaPrepareException MediaPrepareException::videoUnreadable()
{
    return { MediaPrepareErrorKind::compressionFailed, QStringLiteral("视频读取失败，请重试") };
}

MediaPrepareException MediaPrepareException::videoTooLarge()
{
    return { MediaPrepareErrorKind::tooLarge, QStringLiteral("视频超过60MB，请先裁剪或压缩") };
}

// Only copies made by writeCopy are marked temporary. The removal runs off the calling thread, and
// a file already gone is no error.
QCoro::Task<> PreparedMedia::deleteIfTemporary() const
{
    if (!isTemporary)
        co_return;
    const QString file = path;
    QFuture<void> removing = QtConcurrent::run([file] {
        if (QFile::exists(file))
            QFile::remove(file);
    });
    co_await removing;
}

void MediaPrepare::setTemporaryFolder(std::optional<QString> folder)
{
    s_temporaryFolder = std::move(folder);
}

QCoro::Task<PreparedMedia> MediaPrepare::prepareImage(QString path)
{
    // Reading, compressing and writing each run on a worker thread, so the caller's thread is
    // never blocked by file or image work.
    const PickedFile picked = co_await QtConcurrent::run(readPicked, path);
    if (!picked.size || !picked.bytes)
        throw MediaPrepareException::imageUnreadable();
    const qint64 size = *picked.size;

    const std::optional<CompressOutcome> outcome
        = co_await QtConcurrent::run(compressGuarded, *picked.bytes);
    // A thrown worker, a decode or encode failure, or a success with no bytes all fall back to the
    // original. Only tooLarge skips that fallback and throws directly.
    if (!outcome || (outcome->failure && *outcome->failure != CompressFailure::tooLarge)
        || (!outcome->failure && outcome->bytes.isEmpty()))
        co_return fallbackToOriginal(path, size);
    if (outcome->failure)
        throw MediaPrepareException::imageTooLarge();

    const std::optional<QString> copy = co_await QtConcurrent::run(writeCopy, outcome->bytes);
    if (!copy)
        co_return fallbackToOriginal(path, size);
    co_return PreparedMedia { *copy, true };
}

QCoro::Task<PreparedMedia> MediaPrepare::prepareVideo(QString path)
{
    const std::optional<qint64> size = co_await QtConcurrent::run(sizeOf, path);
    if (!size)
        throw MediaPrepareException::videoUnreadable();
    if (*size > kMaxVideoBytes)
        throw MediaPrepareException::videoTooLarge();
    co_return PreparedMedia { path, false };
}

MediaPrepare::CompressOutcome MediaPrepare::_compressImage(const QByteArray &bytes, qint64 maxBytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true); // EXIF orientation, so the picture stands upright
    QImage image = reader.read();
    if (image.isNull())
        return { CompressFailure::decodeFailed, {} };

    const int width = image.width();
    const int height = image.height();
    // The longer side becomes kMaxSide and the other keeps the ratio, rounded. For a 4000×3000
    // picture the target is kMaxSide wide and qRound(3000 × kMaxSide / 4000) high, three quarters
    // of kMaxSide.
    if (std::max(width, height) > kMaxSide) {
        const QSize target = width >= height
            ? QSize(kMaxSide, qRound(double(height) * kMaxSide / width))
            : QSize(qRound(double(width) * kMaxSide / height), kMaxSide);
        // Averaging palette indices would invent colours; such pictures take the nearest pixel.
        const bool palette = image.colorCount() > 0;
        image = image.scaled(target, Qt::IgnoreAspectRatio,
            palette ? Qt::FastTransformation : Qt::SmoothTransformation);
        if (image.isNull())
            return { CompressFailure::encodeFailed, {} };
    }

    // A fresh canvas carries none of the picked file's metadata; transparency becomes white.
    QImage canvas(image.size(), QImage::Format_RGB32);
    if (canvas.isNull())
        return { CompressFailure::encodeFailed, {} };
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, image);
    }

    // The first quality whose output fits maxBytes wins. For example, if quality 85 gives more
    // than maxBytes and 70 gives less, the quality-70 bytes are returned and 60 is never tried.
    // When even 60 is too big, the result is tooLarge.
    for (const int quality : { 85, 70, 60 }) {
        QByteArray jpeg = encodeJpeg(canvas, quality);
        if (jpeg.isEmpty())
            return { CompressFailure::encodeFailed, {} };
        if (jpeg.size() <= maxBytes)
            return { std::nullopt, std::move(jpeg) };
    }
    return { CompressFailure::tooLarge, {} };
}

} // namespace veyra
