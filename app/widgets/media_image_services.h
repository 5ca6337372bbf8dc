#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace veyra {

class Clock;

// What picture views need of the rest of the application: the media disk cache, the token
// refresh of the REST client, and the clock of the retry claims. The process's services start
// with the media disk cache and the system clock; the application adds the token refresh of its
// store at start, and tests put in their own. A service left unset counts as one that has
// nothing: no cached file, no refresh.
struct MediaImageServices
{
    // The cached file of a media URL, or none; never downloads.
    std::function<QCoro::Task<std::optional<QString>>(QString url)> cachedFile;
    // The file after one download into the cache, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString url)> fetchToCache;
    // Deletes the cached file of a media URL.
    std::function<void(QString url)> evict;
    // Refreshes the access token that media URLs of the server carry.
    std::function<QCoro::Task<>()> refreshToken;
    Clock *clock = nullptr; // the system clock when null

    static MediaImageServices &process();
    // The process-wide media disk cache, without a token refresh.
    static MediaImageServices withMediaCache();
};

} // namespace veyra
