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
        = connect(&channel, &WebSocketService::eventRaised, this, &PushEventRouter::eventRaised);
}

void PushEventRouter::detach()
{
    disconnect(m_subscription);
}

} // namespace veyra
