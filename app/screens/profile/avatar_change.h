#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace veyra {

class MediaPicker;

// What the page shows of a running avatar change.
enum class AvatarPhase
{
    Idle,
    Compressing,
    Uploading,
};

// What sending a prepared avatar came to: the notice for the user, and whether the page loads
// again to show the change.
struct AvatarSent
{
    QString notice;
    bool reload = false;
};

// One kind of avatar change: how its sheet reads, how the page shows it, and how the prepared
// picture is sent.
struct AvatarChange
{
    // Where failures are reported.
    QString place;
    // The sheet's rows: their titles and object names.
    QString galleryTitle;
    QString galleryName;
    QString cameraTitle;
    QString cameraName;
    // Whether the picture is still sent when the page has gone before it was prepared.
    bool sendsWhenGone = false;
    // True while a change already runs on the page; asked only while it is shown.
    std::function<bool()> busy;
    // Shows the phase on the page; called only while it is shown.
    std::function<void(AvatarPhase)> show;
    // Sends the prepared file. A failure to reach the server throws.
    std::function<QCoro::Task<AvatarSent>(QString path)> send;
};

// A sheet offers the gallery or the camera; the picked picture is prepared (compressed) and
// sent, and the prepared copy removed. The change runs to its end when the page closes during the
// upload; it tells the page only while the page is shown. Answers whether the page should load
// again, only while it is shown.
QCoro::Task<bool> changeAvatar(
    QWidget *page, std::shared_ptr<MediaPicker> picker, AvatarChange change);

} // namespace veyra
