#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace veyra {

// Where a picked picture comes from.
enum class ImageSource
{
    Gallery,
    Camera,
};

// Picks one picture. The gallery is the system's file-open dialog with a picture filter, reached
// through the file-dialog plugin; the desktop has no camera source.
class ImagePicker
{
public:
    ImagePicker() = delete;

    // The picked file, or none when the user cancelled. Throws std::runtime_error when the
    // source cannot be used here: the camera, or no file-dialog plugin.
    static QCoro::Task<std::optional<QString>> pickImage(ImageSource source);
};

} // namespace veyra
