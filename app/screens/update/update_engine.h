#pragma once

#include "desktop/update/installer_download.h"
#include "screens/update/update_prompt.h"

namespace veyra {

// The update dialogs bound to the update check and the installer download: the offer comes from
// the version document, and the download dialog drives an InstallerDownload of that very
// version, with the hash the document published.
UpdateServices updateEngineServices(InstallerDownload::Environment environment = {});

} // namespace veyra
