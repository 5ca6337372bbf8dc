/*
 * Binds the update services to the version check and the installer download. Each checked version
 * is remembered by its version string, so a downloader made later for that offer gets the full
 * published record, hash included. InstallerDownloadDriver forwards each call to an
 * InstallerDownload it parents and merges that object's three change signals into changed().
 */
#include "screens/update/update_engine.h"

#include "desktop/update/version_check_service.h"

#include <QHash>

#include <memory>

namespace veyra {

namespace {

// What the download dialog drives, over the engine of the desktop layer.
class InstallerDownloadDriver final : public UpdateDownloader
{
public:
    InstallerDownloadDriver(VersionInfo info, InstallerDownload::Environment environment)
        : m_download(new InstallerDownload(std::move(info), std::move(environment), this))
    {
        // All three signals map to one changed(), so the dialog rereads every value whenever any
        // of them fires.
        connect(m_download, &InstallerDownload::progressChanged, this, &UpdateDownloader::changed);
        connect(m_download, &InstallerDownload::statusChanged, this, &UpdateDownloader::changed);
        connect(m_download, &InstallerDownload::stateChanged, this, &UpdateDownloader::changed);
    }

    void start() override { m_download->start(); }
    void retry() override { m_download->retry(); }
    double progress() const override { return m_download->progress(); }
    QString status() const override { return m_download->status(); }
    bool done() const override { return m_download->done(); }
    bool failed() const override { return m_download->failed(); }

private:
    InstallerDownload *m_download;
};

UpdateOffer offerOf(const VersionInfo &info)
{
    std::optional<QUrl> package;
    // Only the full Windows address becomes the package URL; without it the offer has none.
    if (const std::optional<QString> url = info.fullWindowsUrl())
        package = QUrl(*url);
    return UpdateOffer {
        .version = info.version, .changelog = info.changelog, .packageUrl = package
    };
}

} // namespace

UpdateServices updateEngineServices(InstallerDownload::Environment environment)
{
    // The offer carries no hash; the download must verify against what the document published.
    auto published = std::make_shared<QHash<QString, VersionInfo>>();
    UpdateServices services;
    services.checkForUpdate = [published]() -> QCoro::Task<std::optional<UpdateOffer>> {
        const std::optional<VersionInfo> info = co_await VersionCheckService::checkForUpdate();
        if (!info)
            co_return std::nullopt;
        published->insert(info->version, *info);
        co_return offerOf(*info);
    };
    services.makeDownloader = [published, environment](const UpdateOffer &offer) {
        // An offer that no check published has no hash, and its package is then never started.
        VersionInfo info = published->value(offer.version);
        if (!published->contains(offer.version)) {
            info.version = offer.version;
            info.changelog = offer.changelog;
            if (offer.packageUrl)
                info.windowsUrl = offer.packageUrl->toString(QUrl::FullyEncoded);
        }
        return std::unique_ptr<UpdateDownloader>(
            std::make_unique<InstallerDownloadDriver>(std::move(info), environment));
    };
    return services;
}

} // namespace veyra
