/*
 * Picks media through the engine's file dialog plugin. Images are handed to ImagePicker, while
 * videos and files go through one dialog that answers a single path. A missing plugin, or a camera
 * source for video, throws instead of answering none.
 */
#include "screens/chat/media_picker.h"

#include "engine/engine.h"
#include "engine/plugins/file_dialog_plugin.h"

#include <stdexcept>

namespace veyra {

namespace {

QCoro::Task<std::optional<QString>> pickOne(QList<engine::FileTypeFilter> filters)
{
    engine::FileDialogPlugin *dialogs = engine::findPlugin<engine::FileDialogPlugin>();
    if (!dialogs)
        throw std::runtime_error("no file dialog to pick a file with");
    QCoro::Task<QStringList> dialog = dialogs->openFiles(QString(), std::move(filters), false);
    const QStringList picked = co_await std::move(dialog);
    // An empty list, or an empty first path, counts as a cancel; otherwise only the first path is
    // kept.
    if (picked.isEmpty() || picked.constFirst().isEmpty())
        co_return std::nullopt;
    co_return QString(picked.constFirst());
}

} // namespace

QCoro::Task<std::optional<QString>> DialogMediaPicker::pickImage(ImageSource source)
{
    return ImagePicker::pickImage(source);
}

QCoro::Task<std::optional<QString>> DialogMediaPicker::pickVideo(ImageSource source)
{
    if (source == ImageSource::Camera)
        throw std::runtime_error("no camera source on this system");
    // Video picks offer one filter of six extensions, whereas pickFile passes no filter at all.
    const QList<engine::FileTypeFilter> filters { { QStringLiteral("Videos"),
        { QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
            QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("avi") } } };
    QCoro::Task<std::optional<QString>> picked = pickOne(filters);
    co_return co_await std::move(picked);
}

QCoro::Task<std::optional<QString>> DialogMediaPicker::pickFile()
{
    return pickOne({});
}

} // namespace veyra
