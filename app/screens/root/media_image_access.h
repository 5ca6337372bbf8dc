#pragma once

#include "widgets/media_image_services.h"

namespace veyra {

struct ScreenContext;

// The program's realisation of what picture views need: the HTTP client with the media URL
// rules and, unless left out, the media disk cache. The token refresh is added by the store.
MediaImageServices mediaImageAccess(bool withDiskCache = true);

// Hands the screens the process's picture services and loader, and the files its uploads came
// from; the picture services are the ones installed with mediaImageAccess() (or a test's own).
void putMediaInContext(ScreenContext &context);

} // namespace veyra
