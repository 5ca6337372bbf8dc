/*
 * Keeps at most one connection from a push channel to route, which decodes each event and re-emits
 * it as pushed; attach and the destructor first drop the earlier connection.
 */
#include "providers/push_event_router.h"

#include "services/websocket_service.h"

namespace veyra {

PushEventRouter::~PushEventRouter()
{
    detach();
}

void PushEventRouter::attach(WebSocketService &channel)
{
    detach();
    m_subscription
        = connect(&channel, &WebSocketService::eventRaised, this, &PushEventRouter::route);
}

void PushEventRouter::detach()
{
    disconnect(m_subscription);
}

void PushEventRouter::route(const WsEvent &event)
{
    if (std::optional<PushEvent> decoded = decodePushEvent(event))
        Q_EMIT pushed(*decoded);
}

} // namespace veyra
