/*
 * Implements the desktop media picker over the file-dialog plugin: choosing pictures or a video
 * opens the system's open dialog with fixed extension filters, and the camera calls answer
 * nothing. openFiles shields callers: no plugin, or a throw from the dialog, gives an empty list.
 */
#include "screens/moments/moment_media_picker.h"

#include "engine/engine.h"
#include "engine/plugins/file_dialog_plugin.h"
#include "utils/err.h"

namespace veyra {

namespace {

const QList<engine::FileTypeFilter> kPictures { { QStringLiteral("Images"),
    { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("bmp") } } };
const QList<engine::FileTypeFilter> kVideos { { QStringLiteral("Videos"),
    { QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"), QStringLiteral("avi"),
        QStringLiteral("mkv"), QStringLiteral("webm") } } };

// The system's file-open dialog through the file-dialog plugin; nothing when there is none.
QCoro::Task<QStringList> openFiles(
    QString title, QList<engine::FileTypeFilter> filters, bool multiple)
{
    // Looked up at each call, so a missing plugin only gives an empty answer.
    engine::FileDialogPlugin *dialogs = engine::findPlugin<engine::FileDialogPlugin>();
    if (!dialogs)
        co_return QStringList();
    try {
        QCoro::Task<QStringList> dialog = dialogs->openFiles(title, filters, multiple);
        co_return co_await std::move(dialog);
    } catch (...) {
        reportError(QStringLiteral("MomentMediaPicker.openFiles"), std::current_exception());
    }
    co_return QStringList();
}

} // namespace

QCoro::Task<QStringList> DialogMomentMediaPicker::pickImages(QWidget *, int limit)
{
    // The limit only goes into the dialog's title; the dialog itself is asked for several files
    // with no count.
    co_return co_await openFiles(
        QStringLiteral("选择图片（最多%1张）").arg(limit), kPictures, true);
}

QCoro::Task<std::optional<QString>> DialogMomentMediaPicker::pickVideo(QWidget *)
{
    // A single-choice dialog; the first path is taken, and none when the user cancelled.
    const QStringList files = co_await openFiles(QStringLiteral("选择视频"), kVideos, false);
    if (files.isEmpty())
        co_return std::nullopt;
    co_return QString(files.constFirst());
}

QCoro::Task<std::optional<QString>> DialogMomentMediaPicker::takePhoto(QWidget *)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DialogMomentMediaPicker::takeVideo(QWidget *)
{
    co_return std::nullopt;
}

} // namespace veyra
