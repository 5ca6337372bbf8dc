#pragma once

#include "widgets/update/update_prompt.h"

namespace veyra {

// The update dialogs over the running program's update engine: the offer comes from the version
// check, and the download dialog drives an installer download of that offer.
UpdateServices updateEngineServices();

} // namespace veyra
