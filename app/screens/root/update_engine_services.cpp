/*
 * Connects the update dialogs to the version check and the installer download. checkForUpdate
 * stores the full VersionInfo in a shared slot and gives the dialogs only a reduced UpdateOffer.
 * makeDownloader ignores the offer it is handed and builds an InstallerDownloadDriver from the
 * stored info. The driver forwards the download's three change signals as one changed signal and
 * passes its controls straight through. A download therefore always follows the last check made
 * through these services.
 */
#include "screens/root/update_engine_services.h"

#include "desktop/update/installer_download.h"
#include "desktop/update/version_check_service.h"

#include <memory>

namespace veyra {

namespace {

// The download dialog's view of one installer download.
class InstallerDownloadDriver final : public UpdateDownloader
{
public:
    explicit InstallerDownloadDriver(VersionInfo info)
        : m_download(std::move(info), this)
    {
        // Progress, status and state changes all map to one changed(), so the dialog rereads every
        // getter after any of them.
        connect(&m_download, &InstallerDownload::progressChanged, this, &UpdateDownloader::changed);
        connect(&m_download, &InstallerDownload::statusChanged, this, &UpdateDownloader::changed);
        connect(&m_download, &InstallerDownload::stateChanged, this, &UpdateDownloader::changed);
    }

    void start() override { m_download.start(); }
    void retry() override { m_download.retry(); }
    double progress() const override { return m_download.progress(); }
    QString status() const override { return m_download.status(); }
    bool done() const override { return m_download.done(); }
    bool failed() const override { return m_download.failed(); }

private:
    // Held by value, so the download lives exactly as long as its driver.
    InstallerDownload m_download;
};

UpdateOffer offerOf(const VersionInfo &info)
{
    UpdateOffer offer;
    offer.version = info.version;
    offer.changelog = info.changelog;
    // packageUrl is set only when the version has a full Windows package URL; otherwise it keeps
    // its default.
    if (const std::optional<QString> url = info.fullWindowsUrl())
        offer.packageUrl = QUrl(*url);
    return offer;
}

} // namespace

UpdateServices updateEngineServices()
{
    // The dialogs only carry the offer; the download needs the whole version document it came
    // from, which the check keeps here.
    auto checked = std::make_shared<std::optional<VersionInfo>>();
    UpdateServices services;
    services.checkForUpdate = [checked]() -> QCoro::Task<std::optional<UpdateOffer>> {
        // Every check overwrites the stored slot, with none too when nothing is found, so the
        // download follows the latest check.
        const std::optional<VersionInfo> info = co_await VersionCheckService::checkForUpdate();
        *checked = info;
        if (!info)
            co_return std::nullopt;
        co_return offerOf(*info);
    };
    services.makeDownloader = [checked](const UpdateOffer &) -> std::unique_ptr<UpdateDownloader> {
        // With no check stored, or a check that found nothing, the download is built over a
        // default VersionInfo.
        return std::make_unique<InstallerDownloadDriver>(checked->value_or(VersionInfo {}));
    };
    return services;
}

} // namespace veyra
