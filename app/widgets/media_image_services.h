#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QNetworkReply;

namespace veyra {

class Clock;

// What picture views need of the rest of the application: the media disk cache, the HTTP
// client, the token refresh of the REST client, and the clock of the retry claims. The kit
// declares them; the program installs its own at start (mediaImageAccess()), and tests put in
// theirs. A service left unset counts as one that has nothing: no cached file, no download, no
// refresh.
struct MediaImageServices
{
    // The cached file of a media URL, or none; never downloads.
    std::function<QCoro::Task<std::optional<QString>>(QString url)> cachedFile;
    // The file after one download into the cache, or none when the cache cannot serve the URL.
    std::function<QCoro::Task<std::optional<QString>>(QString url)> fetchToCache;
    // Deletes the cached file of a media URL.
    std::function<void(QString url)> evict;
    // Starts a GET of a media URL (a server path gets the server's address and token) with the
    // request time-out; the caller owns the reply and may abort it.
    std::function<QNetworkReply *(QString url)> get;
    // Whether the URL names the server's own host, whose 401 and 403 mean a stale token.
    std::function<bool(QString url)> isServerHost;
    // Refreshes the access token that media URLs of the server carry.
    std::function<QCoro::Task<>()> refreshToken;
    Clock *clock = nullptr; // the system clock when null

    static MediaImageServices &process();
};

// The cached file of a media URL through `media`, never downloading; none without a cache.
QCoro::Task<std::optional<QString>> cachedMediaFile(const MediaImageServices *media, QString url);
// The file after one download into the cache through `media`; none without a cache.
QCoro::Task<std::optional<QString>> fetchedMediaFile(const MediaImageServices *media, QString url);
// Drops the cached file of a media URL through `media`; nothing without a cache.
void evictCachedMedia(const MediaImageServices *media, const QString &url);

} // namespace veyra
