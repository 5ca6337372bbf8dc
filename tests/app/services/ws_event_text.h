#pragma once

#include "services/websocket_service.h"
#include "utils/json.h"

#include <QString>

namespace veyra::test {

// An event's type without its enum's prefix, as the suites compare it.
inline QString nameOf(WsEventType type)
{
    return wsEventTypeName(type).mid(QStringLiteral("WsEventType.").size());
}

// What an event carries as compact JSON, or "none".
inline QString dataOf(const WsEvent &event)
{
    return event.data() ? QString::fromUtf8(json::dump(*event.data())) : QStringLiteral("none");
}

} // namespace veyra::test
