#pragma once

#include "providers/app_state.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "screens/screen_context.h"
#include "services/media_token_service.h"

namespace veyra::test {

// Copies of a context's groups that a case changes before it builds its pages; context() points
// at them, so this outlives every page built on it.
class TestContext
{
public:
    explicit TestContext(const ScreenContext &from = {})
        : store(*from.store)
        , server(*from.server)
        , program(*from.program)
        , system(*from.system)
        , media(*from.media)
    { }
    TestContext(const TestContext &) = delete;
    TestContext &operator=(const TestContext &) = delete;

    StoreAccess store;
    ServerAccess server;
    ProgramServices program;
    SystemServices system;
    MediaAccess media;

    // The store's parts, client and push channel.
    void useStore(AppState &state)
    {
        store = storeAccess(state);
        server = serverAccess(state);
    }
    // The process's picture services and loader with addresses of the store's sign-in, if any.
    void useProgramMedia()
    {
        m_addresses = MediaTokenService(server.auth);
        media = programMedia(m_addresses);
    }

    ScreenContext context() const
    {
        ScreenContext context;
        context.store = &store;
        context.server = &server;
        context.program = &program;
        context.system = &system;
        context.media = &media;
        return context;
    }

private:
    MediaTokenService m_addresses;
};

} // namespace veyra::test
