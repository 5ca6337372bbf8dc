/*
 * Binds the screens' server access to one AppState: its REST client and stored sign-in by pointer,
 * and push-channel calls that each ask the store for its websocket service when called.
 */
#include "screens/root/server_access.h"

#include "providers/app_state.h"
#include "services/websocket_service.h"

namespace veyra {

ServerAccess serverAccess(AppState &state)
{
    ServerAccess access;
    access.api = &state.api();
    access.auth = &state.auth();
    // Each push member captures the store's raw address, so the AppState must outlive the returned
    // access.
    access.push.sendTyping
        = [store = &state](const QString &chatId) { store->ws().sendTyping(chatId); };
    access.push.isHealthy = [store = &state] { return store->ws().isHealthy(); };
    access.push.lastHeartbeatAt = [store = &state] { return store->ws().lastHeartbeatAt(); };
    access.push.refusedWith = [store = &state] { return store->ws().refusedWith(); };
    return access;
}

} // namespace veyra
