#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace veyra {

// Where a picked picture or video comes from.
enum class ImageSource
{
    Gallery,
    Camera,
};

// Picks what the chat sends besides text, and new avatars: a picture or a video from a source, or
// any file. Each answers the picked file's path, or none when the user chose nothing; it throws
// when the source cannot be used here (the camera on a desktop). The dialogs run beside the event
// loop.
class MediaPicker
{
public:
    virtual ~MediaPicker() = default;

    virtual QCoro::Task<std::optional<QString>> pickImage(ImageSource source) = 0;
    virtual QCoro::Task<std::optional<QString>> pickVideo(ImageSource source) = 0;
    virtual QCoro::Task<std::optional<QString>> pickFile() = 0;
};

// The program's: the system's file-open dialog through the file-dialog plugin, with a picture or
// video filter for the gallery; there is no camera source.
class DialogMediaPicker final : public MediaPicker
{
public:
    QCoro::Task<std::optional<QString>> pickImage(ImageSource source) override;
    QCoro::Task<std::optional<QString>> pickVideo(ImageSource source) override;
    QCoro::Task<std::optional<QString>> pickFile() override;
};

} // namespace veyra
