/*
 * Turns the optional media services into calls that accept a null services pointer or an unset
 * function and then answer none. Both lookups go through one coroutine, so even an absent service
 * yields a task the caller can await.
 */
#include "widgets/media_image_services.h"

namespace veyra {

namespace {

QCoro::Task<std::optional<QString>> lookUpMediaFile(
    std::function<QCoro::Task<std::optional<QString>>(QString url)> lookup, QString url)
{
    // An unset std::function cannot be called; it stands for no cache, so the answer is none.
    if (!lookup)
        co_return std::nullopt;
    co_return co_await lookup(std::move(url));
}

} // namespace

MediaImageServices &MediaImageServices::process()
{
    static MediaImageServices services;
    return services;
}

QCoro::Task<std::optional<QString>> cachedMediaFile(const MediaImageServices *media, QString url)
{
    if (!media)
        return lookUpMediaFile({}, std::move(url));
    return lookUpMediaFile(media->cachedFile, std::move(url));
}

QCoro::Task<std::optional<QString>> fetchedMediaFile(const MediaImageServices *media, QString url)
{
    if (!media)
        return lookUpMediaFile({}, std::move(url));
    return lookUpMediaFile(media->fetchToCache, std::move(url));
}

void evictCachedMedia(const MediaImageServices *media, const QString &url)
{
    if (media && media->evict)
        media->evict(url);
}

} // namespace veyra
