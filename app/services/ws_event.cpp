/*
 * Maps each WsEventType to its printable name and to the "type" text of the server frame that
 * carries it, and wraps event data for sharing. Both lookups read one constant table whose
 * position must equal the enum value, and compile-time checks enforce that rule.
 */
#include "services/ws_event.h"

#include <array>
#include <utility>

namespace veyra {

namespace {

struct TypeNames
{
    WsEventType type;
    const char *name;
    const char *frameType; // null for the channel's own events
};

// Rows follow the enum's order, so a row's index is its value. The frame type differs from the
// name where the server uses snake case: onlineStatus, for example, arrives as "user_status".
constexpr std::array kTypes {
    TypeNames { WsEventType::connected, "connected", nullptr },
    TypeNames { WsEventType::reconnecting, "reconnecting", nullptr },
    TypeNames { WsEventType::disconnected, "disconnected", nullptr },
    TypeNames { WsEventType::authFailed, "authFailed", nullptr },
    TypeNames { WsEventType::newMessage, "newMessage", "new_message" },
    TypeNames { WsEventType::recalled, "recalled", "recalled" },
    TypeNames { WsEventType::typing, "typing", "typing" },
    TypeNames { WsEventType::onlineStatus, "onlineStatus", "user_status" },
    TypeNames { WsEventType::readReceipt, "readReceipt", "read_receipt" },
    TypeNames { WsEventType::pong, "pong", "pong" },
    TypeNames { WsEventType::error, "error", "error" },
    TypeNames { WsEventType::reconnected, "reconnected", nullptr },
    TypeNames { WsEventType::pairedDeviceOnline, "pairedDeviceOnline", "paired_device_online" },
    TypeNames { WsEventType::pairedDeviceOffline, "pairedDeviceOffline", "paired_device_offline" },
    TypeNames { WsEventType::deviceLocked, "deviceLocked", "device_locked" },
    TypeNames { WsEventType::deviceUnlocked, "deviceUnlocked", "device_unlocked" },
    TypeNames {
        WsEventType::deviceUnlockRejected, "deviceUnlockRejected", "device_unlock_rejected" },
    TypeNames { WsEventType::deviceRevoked, "deviceRevoked", "device_revoked" },
    TypeNames { WsEventType::unlockRequest, "unlockRequest", "unlock_request" },
    TypeNames { WsEventType::deviceMuted, "deviceMuted", "device_muted" },
    TypeNames { WsEventType::devicesChanged, "devicesChanged", "devices_changed" },
    TypeNames { WsEventType::friendRequest, "friendRequest", "friend_request" },
    TypeNames { WsEventType::friendAccepted, "friendAccepted", "friend_accepted" },
    TypeNames { WsEventType::friendDeleted, "friendDeleted", "friend_deleted" },
    TypeNames { WsEventType::chatRemoved, "chatRemoved", "chat_removed" },
    TypeNames { WsEventType::groupInfoUpdated, "groupInfoUpdated", "group_info_updated" },
    TypeNames { WsEventType::refused, "refused", nullptr },
};

// The table is indexed by the enum's value.
static_assert(kTypes.size() == std::size_t(WsEventType::refused) + 1);
// Checks every row, not just the count, so swapping two rows keeps the size but still fails the
// build.
static_assert([] {
    for (std::size_t i = 0; i < kTypes.size(); ++i) {
        if (std::size_t(kTypes[i].type) != i)
            return false;
    }
    return true;
}());

} // namespace

QString wsEventTypeName(WsEventType type)
{
    // at() throws std::out_of_range for a value beyond the table instead of reading past it; pong
    // yields "WsEventType.pong".
    return QStringLiteral("WsEventType.") + QLatin1String(kTypes.at(std::size_t(type)).name);
}

std::optional<WsEventType> wsEventTypeOfFrame(const QString &frameType)
{
    // A linear search that skips null frame types, so a frame typed "connected" or "reconnected"
    // yields none and a server frame cannot raise the channel's own events.
    for (const TypeNames &entry : kTypes) {
        if (entry.frameType && frameType == QLatin1String(entry.frameType))
            return entry.type;
    }
    return std::nullopt;
}

// The data is moved into one immutable shared object, so every copy of the event shares it; with
// no data the pointer stays null.
WsEvent::WsEvent(WsEventType type, std::optional<Json> data)
    : m_type(type)
    , m_data(data ? std::make_shared<const Json>(std::move(*data)) : nullptr)
{ }

} // namespace veyra
