#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace veyra {

// Where the post editor gets its pictures and videos: the picture library, the video library and
// the camera. Every call answers nothing (an empty list, none) when the user chose nothing or the
// picker could not be shown; none of them throws.
class MomentMediaPicker
{
public:
    static constexpr int kJpegQuality = 85;

    virtual ~MomentMediaPicker() = default;

    // Several pictures; `limit` is what the picker is asked to allow, which it may exceed.
    virtual QCoro::Task<QStringList> pickImages(QWidget *place, int limit) = 0;
    virtual QCoro::Task<std::optional<QString>> pickVideo(QWidget *place) = 0;
    virtual QCoro::Task<std::optional<QString>> takePhoto(QWidget *place) = 0;
    virtual QCoro::Task<std::optional<QString>> takeVideo(QWidget *place) = 0;
};

// The program's: the system's file dialogs through the file-dialog plugin. The desktop has no
// camera source: taking a photo or a video answers nothing.
class DialogMomentMediaPicker final : public MomentMediaPicker
{
public:
    QCoro::Task<QStringList> pickImages(QWidget *place, int limit) override;
    QCoro::Task<std::optional<QString>> pickVideo(QWidget *place) override;
    QCoro::Task<std::optional<QString>> takePhoto(QWidget *place) override;
    QCoro::Task<std::optional<QString>> takeVideo(QWidget *place) override;
};

} // namespace veyra
