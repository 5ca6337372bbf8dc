/*
 * Turns channel events into typed PushEvent records. decodePushEvent hands the frame's data, or an
 * empty object when there is none, to decodeFrame. decodeFrame picks the record by event type and
 * reads its keys through the json helpers. Helpers such as requiredText throw when a key the kind
 * needs is absent. decodePushEvent turns any runtime_error into a report and none.
 * messageMediaSize is shared with message decoding and reads a size under several possible keys.
 */
#include "services/push_event.h"

#include "utils/err.h"
#include "utils/text_cut.h"

#include <stdexcept>
#include <string>

namespace veyra {

namespace {

// A shared empty object for events whose data is missing or not an object. Kinds that need no keys
// still decode, and the others throw MissingKey.
const Json &noFrame()
{
    static const Json empty = Json::object();
    return empty;
}

// An event without a key its kind cannot do without.
class MissingKey : public std::runtime_error
{
public:
    explicit MissingKey(const char *key)
        : std::runtime_error(std::string("no \"") + key + '"')
    { }
};

QString requiredText(const Json &frame, const char *key)
{
    // The key's name becomes the message, so the report reads as no "chat_id".
    std::optional<QString> text = json::optString(frame, key);
    if (!text)
        throw MissingKey(key);
    return std::move(*text);
}

// The first name the frame gives the other side, whichever key the server used.
std::optional<QString> eventNickname(const Json &frame)
{
    // Keys are tried in this order, and a blank value moves on to the next. For example, a blank
    // nickname with sender_nickname set answers the latter. The requester object is tried only
    // after all three.
    for (const char *key : { "from_nickname", "nickname", "sender_nickname" }) {
        if (std::optional<QString> nickname = nonBlank(json::lenientString(frame, key)))
            return nickname;
    }
    if (const std::optional<Json> requester = json::lenientObject(frame, "requester"))
        return nonBlank(json::lenientString(*requester, "nickname"));
    return std::nullopt;
}

QStringList deviceTypesOf(const Json &frame)
{
    QStringList types;
    const auto found = frame.find("device_types");
    if (found == frame.end() || !found->is_array())
        return types;
    // Nulls are dropped and non-text values are kept as their JSON text, so ["phone", null, 3]
    // gives two entries.
    for (const Json &element : *found) {
        if (element.is_null())
            continue;
        types << (element.is_string() ? json::toQString(element)
                                      : QString::fromUtf8(json::dump(element)));
    }
    return types;
}

push::NewMessage newMessageOf(const Json &frame)
{
    const std::optional<Json> message = json::optObject(frame, "message");
    // A frame without a message object still gives a NewMessage, with neither a message nor a
    // size.
    if (!message)
        return {};
    return push::NewMessage { MessageModel::fromJson(*message), messageMediaSize(*message) };
}

push::GroupInfoUpdated groupInfoOf(const Json &frame)
{
    push::GroupInfoUpdated update;
    // A missing chat_id throws; name stays none when absent.
    update.chatId = requiredText(frame, "chat_id");
    update.name = json::optString(frame, "name");
    // A null announcement clears it as an empty one does; only an absent key keeps it.
    if (frame.contains("announcement"))
        update.announcement = json::optString(frame, "announcement").value_or(QString());
    return update;
}

// Throws DecodeError or MissingKey for a malformed event.
PushEvent decodeFrame(WsEventType type, const Json &frame)
{
    using json::optString;
    switch (type) {
    case WsEventType::connected:
        return push::Connected {};
    case WsEventType::reconnecting:
        return push::Reconnecting {};
    case WsEventType::disconnected:
        return push::Disconnected {};
    case WsEventType::authFailed:
        return push::AuthFailed { optString(frame, "message") };
    case WsEventType::newMessage:
        return newMessageOf(frame);
    case WsEventType::recalled:
        // Both ids may be absent; the record keeps whatever the frame gives.
        return push::Recalled { optString(frame, "chat_id"), optString(frame, "message_id") };
    case WsEventType::typing:
        return push::Typing { requiredText(frame, "chat_id"), requiredText(frame, "user_id"),
            optString(frame, "nickname").value_or(QString()) };
    case WsEventType::onlineStatus: {
        // userId is read first, so a frame missing both keys reports user_id.
        QString userId = requiredText(frame, "user_id");
        const std::optional<bool> online = json::optBool(frame, "online");
        if (!online)
            throw MissingKey("online");
        return push::OnlineStatus { std::move(userId), *online };
    }
    case WsEventType::readReceipt:
        return push::ReadReceipt { requiredText(frame, "chat_id"), optString(frame, "user_id") };
    case WsEventType::pong:
        return push::Pong {};
    case WsEventType::error:
        return push::ServerError { optString(frame, "detail") };
    case WsEventType::reconnected:
        return push::Reconnected {};
    case WsEventType::pairedDeviceOnline:
        return push::PairedDeviceOnline { requiredText(frame, "user_id"), deviceTypesOf(frame) };
    case WsEventType::pairedDeviceOffline:
        return push::PairedDeviceOffline { requiredText(frame, "user_id") };
    case WsEventType::deviceLocked:
        return push::DeviceLocked { optString(frame, "reason") };
    case WsEventType::deviceUnlocked:
        return push::DeviceUnlocked {};
    case WsEventType::deviceUnlockRejected:
        return push::DeviceUnlockRejected { optString(frame, "reason") };
    case WsEventType::deviceRevoked:
        return push::DeviceRevoked { optString(frame, "message") };
    case WsEventType::unlockRequest: {
        const std::optional<Json> request = json::optObject(frame, "request");
        if (!request)
            throw MissingKey("request");
        return push::UnlockRequest { UnlockRequestModel::fromJson(*request) };
    }
    case WsEventType::deviceMuted:
        return push::DeviceMuted {};
    case WsEventType::devicesChanged:
        return push::DevicesChanged {};
    case WsEventType::friendRequest:
        // Absent ids become empty texts. rejected is set only when status is exactly "rejected",
        // so an absent status counts as not rejected.
        return push::FriendRequest { optString(frame, "request_id").value_or(QString()),
            optString(frame, "from").value_or(QString()),
            optString(frame, "to").value_or(QString()), eventNickname(frame),
            optString(frame, "status") == QLatin1String("rejected") };
    case WsEventType::friendAccepted:
        return push::FriendAccepted { optString(frame, "request_id").value_or(QString()),
            optString(frame, "from").value_or(QString()), eventNickname(frame) };
    case WsEventType::friendDeleted:
        return push::FriendDeleted {};
    case WsEventType::chatRemoved:
        return push::ChatRemoved { requiredText(frame, "chat_id") };
    case WsEventType::groupInfoUpdated:
        return groupInfoOf(frame);
    case WsEventType::refused: {
        // status is required, and its 64-bit value is narrowed to int.
        const std::optional<qint64> status = json::optInt(frame, "status");
        if (!status)
            throw MissingKey("status");
        return push::Refused { int(*status) };
    }
    }
    // Every case above returns, so control only gets here for a type value outside the listed
    // kinds.
    Q_UNREACHABLE();
}

} // namespace

std::optional<PushEvent> decodePushEvent(const WsEvent &event)
{
    const Json &frame = event.data() && event.data()->is_object() ? *event.data() : noFrame();
    try {
        return decodeFrame(event.type(), frame);
    } catch (const std::runtime_error &error) {
        // The report names the kind and the reason; for example, a typing frame without chat_id
        // reports the kind's name followed by : no "chat_id".
        reportError(QStringLiteral("WebSocket.decodeEvent"),
            wsEventTypeName(event.type()) + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

std::optional<qint64> messageMediaSize(const Json &message)
{
    if (!message.is_object())
        return std::nullopt;
    // Keys are tried in order, and a key holding anything else is skipped, so {"media_size":
    // "n/a", "size": 10} answers 10.
    for (const char *key : { "media_size", "file_size", "size_bytes", "size" }) {
        const auto it = message.find(key);
        if (it == message.end())
            continue;
        if (it->is_number_integer())
            return it->get<qint64>();
        // Fractions are cut toward zero, so 12.9 gives 12.
        if (it->is_number_float())
            return static_cast<qint64>(it->get<double>());
        if (it->is_string()) {
            bool ok = false;
            // Text counts only when it parses whole as a number, so "42" gives 42 and "42kb" moves
            // on to the next key.
            const qint64 size = json::toQString(*it).toLongLong(&ok);
            if (ok)
                return size;
        }
    }
    return std::nullopt;
}

} // namespace veyra
