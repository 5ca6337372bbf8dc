#pragma once

#include "widgets/media_image_services.h"

namespace veyra {

// The program's realisation of what picture views need: the HTTP client with the media URL
// rules and, unless left out, the media disk cache. The token refresh is added by the store.
MediaImageServices mediaImageAccess(bool withDiskCache = true);

} // namespace veyra
