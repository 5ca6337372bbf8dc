/*
 * Assembles the running program's ProgramServices: the system clock, the process's preference and
 * backdrop stores, the config loader, the update services and the partner sign-on. The navigator
 * is left null for the root to put in.
 */
#include "screens/root/program_services.h"

#include "chat_appearance/chat_appearance_store.h"
#include "config.h"
#include "screens/update/update_engine.h"
#include "utils/clock.h"
#include "utils/preference_store.h"

namespace veyra {

ProgramServices programServices(std::function<void(const QUrl &)> openInBrowser)
{
    ProgramServices program;
    program.clock = &Clock::system();
    program.preferences = &PreferenceStore::instance();
    program.initConfig = [] { return AppConfig::init(); };
    InstallerDownload::Environment environment;
    // The browser handler goes into the installer download's environment, and the update services
    // are built over that environment.
    environment.openInBrowser = std::move(openInBrowser);
    program.update = updateEngineServices(std::move(environment));
    program.backdrops = &ChatBackdropStore::instance();
    program.partner = programPartnerSignOn();
    return program;
}

} // namespace veyra
