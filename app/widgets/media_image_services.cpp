#include "widgets/media_image_services.h"

#include "services/media_cache_service.h"
#include "utils/err.h"

namespace veyra {

MediaImageServices &MediaImageServices::process()
{
    static MediaImageServices services = withMediaCache();
    return services;
}

MediaImageServices MediaImageServices::withMediaCache()
{
    MediaImageServices services;
    services.cachedFile = [](QString url) { return MediaCacheService::instance().get(url); };
    services.fetchToCache = [](QString url) { return MediaCacheService::instance().fetch(url); };
    services.evict = [](QString url) {
        startDetached(MediaCacheService::instance().evict(url), QStringLiteral("MediaImage.evict"));
    };
    return services;
}

} // namespace veyra
