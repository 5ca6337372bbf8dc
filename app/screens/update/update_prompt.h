#pragma once

#include "screens/update/update_downloader.h"
#include "screens/update/update_offer.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace veyra {

// What the update dialogs need of the update engine.
struct UpdateServices
{
    // The published version when it is newer than the running one; never raises by contract,
    // but a failure that escapes is caught and logged.
    std::function<QCoro::Task<std::optional<UpdateOffer>>()> checkForUpdate {};
    // A downloader for the offer, not yet started; the download dialog owns it.
    std::function<std::unique_ptr<UpdateDownloader>(const UpdateOffer &)> makeDownloader {};
};

// Hands an http or https address to the user's browser; false when nothing took it.
using OpenInBrowser = std::function<bool(const QUrl &)>;

// Offers a newer version: the update page, and on "Update now" the download dialog.
class UpdatePrompt
{
public:
    UpdatePrompt() = delete;

    // The start-up check with its prompt: completes at once when no newer version is published
    // or the screen of `context` has gone meanwhile, else when the offered update page (and the
    // download it started) has closed. Never raises.
    // The download dialog hands the package to `openInBrowser` when asked.
    static QCoro::Task<> checkAndPrompt(
        QWidget *context, UpdateServices services, OpenInBrowser openInBrowser);
    // Opens the update page for a known offer and returns at once.
    static void showUpdateDialog(QWidget *context, const UpdateOffer &info, UpdateServices services,
        OpenInBrowser openInBrowser);

private:
    static void _showUpdateDialog(QWidget *context, const UpdateOffer &info,
        std::function<void()> onClose, UpdateServices services, OpenInBrowser openInBrowser);
    static QCoro::Task<> _startDownload(
        QWidget *context, UpdateOffer info, UpdateServices services, OpenInBrowser openInBrowser);
    static QCoro::Task<> runPage(QWidget *context, UpdateOffer info, std::function<void()> onClose,
        UpdateServices services, OpenInBrowser openInBrowser);
};

} // namespace veyra
