/*
 * Implements ImagePicker::pickImage: a camera request or a missing file-dialog plugin throws;
 * otherwise the plugin's open dialog is shown with one picture filter, and its first chosen path
 * is returned.
 */
#include "screens/profile/image_picker.h"

#include "engine/engine.h"
#include "engine/plugins/file_dialog_plugin.h"

#include <stdexcept>

namespace veyra {

QCoro::Task<std::optional<QString>> ImagePicker::pickImage(ImageSource source)
{
    if (source == ImageSource::Camera)
        throw std::runtime_error("no camera source on this system");
    engine::FileDialogPlugin *dialogs = engine::findPlugin<engine::FileDialogPlugin>();
    if (!dialogs)
        throw std::runtime_error("no file dialog to pick a picture with");
    const QList<engine::FileTypeFilter> filters { { QStringLiteral("Images"),
        { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
            QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp") } } };
    QCoro::Task<QStringList> dialog = dialogs->openFiles(QString(), filters, false);
    const QStringList picked = co_await std::move(dialog);
    // An empty list means the dialog was cancelled, which gives no path rather than an error.
    if (picked.isEmpty())
        co_return std::nullopt;
    co_return QString(picked.constFirst());
}

} // namespace veyra
