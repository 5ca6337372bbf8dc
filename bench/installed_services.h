#pragma once

// The store's services of a bench that runs the whole program: the program's own desktop
// services, as the running program has them, but for what belongs to the install (the stored
// account's protection, the preferences, the lifecycle, the unified account, the host's name and
// the version).

#include "app/screens/shell_harness.h"
#include "providers/desktop_services.h"

namespace veyra::bench {

inline AppStateServices installedDesktopServices(test::Install &install)
{
    const AppStateServices own = install.services();
    AppStateServices store = desktopAppStateServices();
    store.protector = own.protector;
    store.preferences = own.preferences;
    store.lifecycle = own.lifecycle;
    store.unifiedAccount = own.unifiedAccount;
    store.hostName = own.hostName;
    store.appVersion = own.appVersion;
    return store;
}

} // namespace veyra::bench
