/*
 * Builds the picture services that picture views use, and gathers the process's media pieces into
 * one MediaAccess. mediaImageAccess() always sets the HTTP fetch and the server-host test. It adds
 * the disk-cache lookup, fetch and evict only when withDiskCache is true. programMedia() collects
 * the process-wide picture services, picture loader and local upload cache beside the address
 * service it is given.
 */
#include "screens/root/media_image_access.h"

#include "config.h"
#include "services/local_media_cache.h"
#include "services/media_cache_service.h"
#include "services/network_access.h"
#include "services/request_time_limit.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "widgets/media_picture_loader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace veyra {

MediaImageServices mediaImageAccess(bool withDiskCache)
{
    MediaImageServices services;
    // A picture that has not arrived within the limits will not: the view shows its failure and
    // can retry.
    services.get = [](QString url) {
        QNetworkReply *reply = networkAccess().get(QNetworkRequest(QUrl(buildMediaUrl(url))));
        // The reply is put under kMediaTimeLimits on the system clock, so a stalled download ends
        // as a reply the view sees fail.
        RequestTimeLimit::watch(reply, kMediaTimeLimits, Clock::system());
        return reply;
    };
    services.isServerHost = [](QString url) {
        try {
            // Only the URL's authority is compared with the configured server host, and case is
            // ignored.
            return QUrl(buildMediaUrl(url))
                       .authority()
                       .compare(AppConfig::serverHost(), Qt::CaseInsensitive)
                == 0;
        } catch (const std::logic_error &) {
            // A std::logic_error thrown while building or checking the address makes it count as
            // not the server's.
            return false;
        }
    };
    // Without the disk cache, cachedFile, fetchToCache and evict stay unset.
    if (!withDiskCache)
        return services;
    services.cachedFile = [](QString url) { return MediaCacheService::instance().get(url); };
    services.fetchToCache = [](QString url) { return MediaCacheService::instance().fetch(url); };
    services.evict = [](QString url) {
        // The eviction task is started detached under the name MediaImage.evict, so the caller
        // does not wait for it.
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
