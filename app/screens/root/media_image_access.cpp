#include "screens/root/media_image_access.h"

#include "config.h"
#include "services/local_media_cache.h"
#include "services/media_cache_service.h"
#include "services/network_access.h"
#include "utils/err.h"
#include "widgets/media_picture_loader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>

namespace veyra {

namespace {

// A picture that has not arrived by then will not: the view shows its failure and can retry.
constexpr auto kRequestTimeout = std::chrono::seconds(30);

} // namespace

MediaImageServices mediaImageAccess(bool withDiskCache)
{
    MediaImageServices services;
    services.get = [](QString url) {
        QNetworkRequest request { QUrl(buildMediaUrl(url)) };
        request.setTransferTimeout(int(std::chrono::milliseconds(kRequestTimeout).count()));
        return networkAccess().get(request);
    };
    services.isServerHost = [](QString url) {
        try {
            return QUrl(buildMediaUrl(url))
                       .authority()
                       .compare(AppConfig::serverHost(), Qt::CaseInsensitive)
                == 0;
        } catch (const std::logic_error &) {
            return false;
        }
    };
    if (!withDiskCache)
        return services;
    services.cachedFile = [](QString url) { return MediaCacheService::instance().get(url); };
    services.fetchToCache = [](QString url) { return MediaCacheService::instance().fetch(url); };
    services.evict = [](QString url) {
        startDetached(MediaCacheService::instance().evict(url), QStringLiteral("MediaImage.evict"));
    };
    return services;
}

MediaAccess programMedia(MediaTokenService &addresses)
{
    MediaAccess media;
    media.images = &MediaImageServices::process();
    media.pictures = &MediaPictureLoader::process();
    media.sentFiles = &LocalMediaCache::instance();
    media.addresses = &addresses;
    return media;
}

} // namespace veyra
