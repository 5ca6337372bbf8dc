#pragma once

#include "models/device_model.h"
#include "models/message_model.h"
#include "services/ws_event.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace veyra {

// The push channel's events as typed records, read once from the frame so that every listener
// sees the same values. A record holds what its listeners read; a key that some listener can do
// without stays optional.
namespace push {

// The channel's own state.
struct Connected
{
};
struct Reconnecting
{
};
struct Disconnected
{
};
struct AuthFailed
{
    std::optional<QString> message;
};
struct Pong
{
};
struct Reconnected
{
};
// The server refused the opening handshake; the channel tries again later.
struct Refused
{
    int status = 0; // of the handshake's answer
};

// Chats and messages.
struct NewMessage
{
    // None when the frame carried no message: the list is reloaded all the same.
    std::optional<MessageModel> message;
    // What the message announces of its media's size, under any of the keys servers use.
    std::optional<qint64> mediaSize;
};
struct Recalled
{
    std::optional<QString> chatId;
    std::optional<QString> messageId;
};
struct Typing
{
    QString chatId;
    QString userId;
    QString nickname; // empty when the frame has none
};
struct OnlineStatus
{
    QString userId;
    bool online = false;
};
struct ReadReceipt
{
    QString chatId;
    std::optional<QString> userId;
};
struct ServerError
{
    std::optional<QString> detail;
};
struct ChatRemoved
{
    QString chatId;
};
struct GroupInfoUpdated
{
    QString chatId;
    std::optional<QString> name;
    // None when the frame leaves the announcement as it is; empty when it clears it.
    std::optional<QString> announcement;
};

// This account's devices.
struct PairedDeviceOnline
{
    QString userId;
    // The texts of the frame's device types, nulls left out, other values in their JSON form.
    QStringList deviceTypes;
};
struct PairedDeviceOffline
{
    QString userId;
};
struct DeviceLocked
{
    std::optional<QString> reason;
};
struct DeviceUnlocked
{
};
struct DeviceUnlockRejected
{
    std::optional<QString> reason;
};
struct DeviceRevoked
{
    std::optional<QString> message;
};
struct UnlockRequest
{
    UnlockRequestModel request;
};
struct DeviceMuted
{
};
struct DevicesChanged
{
};

// Friends.
struct FriendRequest
{
    QString requestId; // each empty when absent
    QString from;
    QString to;
    // The first of the names the frame gives the requester, trimmed; none when all are blank.
    std::optional<QString> nickname;
    // Set when the receiving account itself turned the request down, on any of its devices.
    bool rejected = false;
};
struct FriendAccepted
{
    QString requestId; // each empty when absent
    QString from;
    std::optional<QString> nickname; // as for a friend request
};
struct FriendDeleted
{
};

} // namespace push

using PushEvent = std::variant<push::Connected, push::Reconnecting, push::Disconnected,
    push::AuthFailed, push::NewMessage, push::Recalled, push::Typing, push::OnlineStatus,
    push::ReadReceipt, push::Pong, push::ServerError, push::Reconnected, push::PairedDeviceOnline,
    push::PairedDeviceOffline, push::DeviceLocked, push::DeviceUnlocked, push::DeviceUnlockRejected,
    push::DeviceRevoked, push::UnlockRequest, push::DeviceMuted, push::DevicesChanged,
    push::FriendRequest, push::FriendAccepted, push::FriendDeleted, push::ChatRemoved,
    push::GroupInfoUpdated, push::Refused>;

// The typed form of a channel event. A value of the wrong kind under a key, or a key its kind
// cannot do without, makes the event malformed: it is dropped (none) with a report naming the
// frame type and the key, and the events before and after it are not touched.
std::optional<PushEvent> decodePushEvent(const WsEvent &event);

// The size a message's media announces: the first of "media_size", "file_size", "size_bytes"
// and "size" that is a number or a text of digits.
std::optional<qint64> messageMediaSize(const Json &message);

// Lets `std::visit` take one lambda per record.
template<typename... Handlers> struct PushVisitor : Handlers...
{
    using Handlers::operator()...;
};
template<typename... Handlers> PushVisitor(Handlers...) -> PushVisitor<Handlers...>;

} // namespace veyra

Q_DECLARE_METATYPE(veyra::PushEvent)
