#pragma once

#include "utils/json.h"

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

namespace veyra {

// What a push-channel event tells. The first four, `reconnected` and `refused` come from the
// channel itself, `deviceRevoked` also from close code 4402; the rest come from server frames.
enum class WsEventType
{
    connected,
    reconnecting,
    disconnected,
    authFailed,
    newMessage,
    recalled,
    typing,
    onlineStatus,
    readReceipt,
    pong,
    error,
    reconnected,
    pairedDeviceOnline,
    pairedDeviceOffline,
    deviceLocked,
    deviceUnlocked,
    deviceUnlockRejected,
    deviceRevoked,
    unlockRequest,
    deviceMuted,
    devicesChanged,
    friendRequest,
    friendAccepted,
    friendDeleted,
    chatRemoved,
    groupInfoUpdated,
    // The server refused the opening handshake with a status other than a refused sign-in; the
    // channel tries again later. Carries the "status".
    refused,
};

// "WsEventType." followed by the value's name.
QString wsEventTypeName(WsEventType type);

// The event of a frame's "type" text; none for a type the channel does not publish.
std::optional<WsEventType> wsEventTypeOfFrame(const QString &frameType);

// One push-channel event. Server events carry their whole decoded frame; the channel's own events
// carry none, except authFailed and a locally raised deviceRevoked, which carry a "message", and
// refused, which carries the handshake's "status".
// Every listener gets the same data object, so it is shared and read-only.
class WsEvent
{
public:
    explicit WsEvent(WsEventType type, std::optional<Json> data = std::nullopt);

    WsEventType type() const { return m_type; }
    // Null when the event carries no data.
    const Json *data() const { return m_data.get(); }

private:
    WsEventType m_type;
    std::shared_ptr<const Json> m_data;
};

} // namespace veyra

Q_DECLARE_METATYPE(veyra::WsEvent)
