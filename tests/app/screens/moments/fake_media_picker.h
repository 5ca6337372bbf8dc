#pragma once

#include "screens/moments/moment_media_picker.h"

namespace veyra::test {

// Answers the files a test sets, and notes the limit it was asked for.
class FakeMediaPicker : public MomentMediaPicker
{
public:
    QCoro::Task<QStringList> pickImages(QWidget *, int limit) override
    {
        lastLimit = limit;
        co_return QStringList(images);
    }
    QCoro::Task<std::optional<QString>> pickVideo(QWidget *) override { co_return video; }
    QCoro::Task<std::optional<QString>> takePhoto(QWidget *) override { co_return photo; }
    QCoro::Task<std::optional<QString>> takeVideo(QWidget *) override { co_return video; }

    QStringList images;
    std::optional<QString> video;
    std::optional<QString> photo;
    int lastLimit = -1;
};

} // namespace veyra::test
