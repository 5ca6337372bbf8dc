#include "providers/app_state.h"
#include "utils/err.h"

namespace veyra {

// Starts what an event calls for and returns at once. The rows for the push channel's own state
// are here; message, device, friend and chat events come with their handlers.
void AppState::_onWsEvent(const WsEvent &event)
{
    switch (event.type()) {
    case WsEventType::connected:
    case WsEventType::pong:
        reportKeepAliveStatus(QStringLiteral("connected"));
        break;
    case WsEventType::reconnecting:
        reportKeepAliveStatus(QStringLiteral("connecting"));
        break;
    case WsEventType::disconnected:
        reportKeepAliveStatus(QStringLiteral("disconnected"));
        break;
    case WsEventType::reconnected:
        startDetached(_syncOfflineMessages(), QStringLiteral("AppState._syncOfflineMessages"));
        reportKeepAliveStatus(QStringLiteral("connected"));
        break;
    default:
        break;
    }
}

} // namespace veyra
