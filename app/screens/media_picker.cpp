/*
 * Answers picked paths through the file-dialog plugin. Every public picker funnels into pickOne:
 * images and videos go by way of pickFromGallery with their extension filter, and plain files go
 * with no filter.
 */
#include "screens/media_picker.h"

#include "engine/engine.h"
#include "engine/plugins/file_dialog_plugin.h"

#include <stdexcept>

namespace veyra {

namespace {

QCoro::Task<std::optional<QString>> pickOne(QList<engine::FileTypeFilter> filters)
{
    engine::FileDialogPlugin *dialogs = engine::findPlugin<engine::FileDialogPlugin>();
    // Without the plugin no dialog can open. The throw happens inside the coroutine, so the caller
    // meets it when it awaits.
    if (!dialogs)
        throw std::runtime_error("no file dialog to pick a file with");
    QCoro::Task<QStringList> dialog = dialogs->openFiles(QString(), std::move(filters), false);
    const QStringList picked = co_await std::move(dialog);
    // A cancelled dialog gives no path, and an empty first path counts the same. Only the first of
    // several paths is kept.
    if (picked.isEmpty() || picked.constFirst().isEmpty())
        co_return std::nullopt;
    co_return QString(picked.constFirst());
}

// The gallery of a source: the file-open dialog with the filter.
QCoro::Task<std::optional<QString>> pickFromGallery(
    ImageSource source, QList<engine::FileTypeFilter> filters)
{
    // The camera is refused before any dialog opens.
    if (source == ImageSource::Camera)
        throw std::runtime_error("no camera source on this system");
    QCoro::Task<std::optional<QString>> picked = pickOne(std::move(filters));
    co_return co_await std::move(picked);
}

} // namespace

QCoro::Task<std::optional<QString>> DialogMediaPicker::pickImage(ImageSource source)
{
    return pickFromGallery(source,
        { { QStringLiteral("Images"),
            { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp") } } });
}

QCoro::Task<std::optional<QString>> DialogMediaPicker::pickVideo(ImageSource source)
{
    return pickFromGallery(source,
        { { QStringLiteral("Videos"),
            { QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("avi") } } });
}

QCoro::Task<std::optional<QString>> DialogMediaPicker::pickFile()
{
    return pickOne({});
}

} // namespace veyra
