/*
 * Runs one avatar change as a single coroutine: a sheet choice, a pick from the chosen source,
 * preparation and the send the caller supplies. After each wait it checks the page's guard. Once
 * the page is gone, only sendsWhenGone lets it go on, and the page's busy and show callbacks are
 * then no longer called.
 */
#include "screens/profile/avatar_change.h"

#include "screens/media_picker.h"
#include "services/media_prepare.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "widgets/bottom_sheet.h"
#include "widgets/kit_icons.h"
#include "widgets/notice_host.h"
#include "widgets/still_shown.h"

namespace veyra {

namespace {

// The values of the sheet's rows; the choice is compared only with the camera's, so any other
// value picks the gallery.
const QString kAvatarFromGallery = QStringLiteral("gallery");
const QString kAvatarFromCamera = QStringLiteral("camera");

} // namespace

QCoro::Task<bool> changeAvatar(
    QWidget *page, std::shared_ptr<MediaPicker> picker, AvatarChange change)
{
    const StillShown shown(page);
    SheetOptions sheet;
    sheet.rows = {
        SheetRow { .value = kAvatarFromGallery,
            .title = change.galleryTitle,
            .icon = kitIcon(KitIcon::PhotoLibrary, IconRole::Normal, page),
            .objectName = change.galleryName },
        SheetRow { .value = kAvatarFromCamera,
            .title = change.cameraTitle,
            .icon = kitIcon(KitIcon::Camera, IconRole::Normal, page),
            .objectName = change.cameraName },
    };
    QCoro::Task<std::optional<QVariant>> choosing = BottomSheet::choose(page, sheet);
    const std::optional<QVariant> choice = co_await std::move(choosing);
    if (!choice || !shown)
        co_return false;
    const ImageSource source
        = choice->toString() == kAvatarFromCamera ? ImageSource::Camera : ImageSource::Gallery;
    std::optional<QString> picked;
    try {
        QCoro::Task<std::optional<QString>> picking = picker->pickImage(source);
        picked = co_await std::move(picking);
    } catch (const std::exception &error) {
        // The source does not exist here; nothing the user could act on.
        reportError(change.place, error);
        co_return false;
    }
    // No picked picture ends here, and so does a gone page for a change that does not send once
    // the page is gone.
    if (!picked || (!shown && !change.sendsWhenGone))
        co_return false;
    // One change at a time, even when a second sheet was opened while the first was.
    if (shown && change.busy())
        co_return false;
    if (shown)
        change.show(AvatarPhase::Compressing);

    std::optional<PreparedMedia> prepared;
    AvatarSent sent;
    try {
        QCoro::Task<PreparedMedia> preparing = MediaPrepare::prepareImage(*picked);
        prepared = co_await std::move(preparing);
        if (shown)
            change.show(AvatarPhase::Uploading);
        // Reached when the page is shown, or when it is gone and sendsWhenGone is set.
        if (shown || change.sendsWhenGone) {
            QCoro::Task<AvatarSent> sending = change.send(prepared->path);
            sent = co_await std::move(sending);
        }
    } catch (const MediaPrepareException &error) {
        reportError(change.place, error.message());
        sent.notice = error.message();
    } catch (const std::exception &error) {
        reportError(change.place, error);
        sent.notice = networkErrorText(error);
    }
    // The prepared copy is removed after a success and a failure alike, and also when the page has
    // gone.
    if (prepared) {
        QCoro::Task<> removal = prepared->deleteIfTemporary();
        co_await std::move(removal);
    }
    // A gone page gets no phase, no notice and false, even when the send asked for a reload.
    if (!shown)
        co_return false;
    change.show(AvatarPhase::Idle);
    if (!sent.notice.isEmpty())
        showPageNotice(page, sent.notice);
    // reload is set only by the send; a caught failure leaves it false.
    co_return sent.reload;
}

} // namespace veyra
