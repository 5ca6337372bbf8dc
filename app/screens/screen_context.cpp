#include "screens/screen_context.h"

#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "services/media_token_service.h"

namespace veyra {

namespace {

const StoreAccess kNoStore;
const ServerAccess kNoServer;
const ProgramServices kNoProgram;
const SystemServices kNoSystem;
// The configured host and the token are the process's, so media addresses are built the same
// with or without a store; without a stored sign-in no token is taken.
MediaTokenService s_configuredAddresses;
const MediaAccess kNoMedia { .addresses = &s_configuredAddresses };

} // namespace

ScreenContext::ScreenContext()
    : store(&kNoStore)
    , server(&kNoServer)
    , program(&kNoProgram)
    , system(&kNoSystem)
    , media(&kNoMedia)
{ }

} // namespace veyra
