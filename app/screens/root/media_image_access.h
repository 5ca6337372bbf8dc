#pragma once

#include "widgets/media_image_services.h"

namespace veyra {

class LocalMediaCache;
class MediaPictureLoader;
class MediaTokenService;

// Server pictures and media addresses as the screens use them.
struct MediaAccess
{
    // The media disk cache and HTTP client, as picture views use them.
    const MediaImageServices *images = nullptr;
    // The one loader of server pictures, which picture views and painted rows share.
    MediaPictureLoader *pictures = nullptr;
    // The local files of the media this device uploaded, which its own bubbles show.
    const LocalMediaCache *sentFiles = nullptr;
    // The configured host and the media token, and the addresses built from them.
    MediaTokenService *addresses = nullptr;
};

// The program's realisation of what picture views need: the HTTP client with the media URL
// rules and, unless left out, the media disk cache. The token refresh is added by the store.
MediaImageServices mediaImageAccess(bool withDiskCache = true);

// The process's picture services and loader, and the files its uploads came from, with the
// given addresses; the picture services are the ones installed with mediaImageAccess() (or a
// test's own).
MediaAccess programMedia(MediaTokenService &addresses);

} // namespace veyra
