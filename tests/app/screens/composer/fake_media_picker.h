#pragma once

#include "screens/media_picker.h"

#include <QStringList>

#include <stdexcept>

namespace veyra::test {

// Answers the file the test chose, as the system's dialogs would; the camera fails as it does on
// a desktop.
class FakeMediaPicker final : public MediaPicker
{
public:
    std::optional<QString> image;
    std::optional<QString> video;
    std::optional<QString> file;
    QStringList asked; // "image", "video", "file", each with its source

    QCoro::Task<std::optional<QString>> pickImage(ImageSource source) override
    {
        asked << QStringLiteral("image") + sourceName(source);
        if (source == ImageSource::Camera)
            throw std::runtime_error("no camera source");
        co_return image;
    }
    QCoro::Task<std::optional<QString>> pickVideo(ImageSource source) override
    {
        asked << QStringLiteral("video") + sourceName(source);
        if (source == ImageSource::Camera)
            throw std::runtime_error("no camera source");
        co_return video;
    }
    QCoro::Task<std::optional<QString>> pickFile() override
    {
        asked << QStringLiteral("file");
        co_return file;
    }

private:
    static QString sourceName(ImageSource source)
    {
        return source == ImageSource::Camera ? QStringLiteral(":camera")
                                             : QStringLiteral(":gallery");
    }
};

} // namespace veyra::test
