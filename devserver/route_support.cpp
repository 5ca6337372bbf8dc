/*
 * Gives request handlers shared checks and actions: 422 refusals for bad bodies and fields, paging
 * numbers from the query, JSON field reads checked against length bounds, and lookups of chats and
 * messages the user may act on. Each check returns an optional refusal that is empty when the
 * request may go on, so a caller can return the first one it gets; the access helpers return the
 * found record along with that refusal. postMessage stores a message and pushes it to every
 * member, takeRoom decides beforehand whether storage has room, and postNotice posts notices only
 * into the regular store. The last two helpers build and push group-update and chat-removed
 * frames.
 */
#include "devserver/route_support.h"

#include "devserver/chat_views.h"

#include <algorithm>

namespace veyra::devserver {

DevResponse malformedBody()
{
    return DevResponse::error(422, QStringLiteral("请求格式错误"));
}

DevResponse wrongField(const char *key)
{
    return DevResponse::error(422, QStringLiteral("参数无效：%1").arg(QLatin1String(key)));
}

DevResponse tooLong(const char *key)
{
    return DevResponse::error(422, QStringLiteral("参数过长：%1").arg(QLatin1String(key)));
}

std::optional<int> queryNumber(const DevRequest &request, const QString &key)
{
    const std::optional<QString> text = request.queryValue(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Text that is not a number, or a number outside int range, gives none, so the caller's
    // fallback applies.
    const int value = text->toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

int pageLimit(const DevRequest &request, int fallback)
{
    // Example: limit=500 gives 100, limit=0 or -3 gives 1, and a missing or non-numeric limit uses
    // the fallback, clamped the same way.
    return std::clamp(queryNumber(request, QStringLiteral("limit")).value_or(fallback), 1, 100);
}

int pageOffset(const DevRequest &request)
{
    // A negative offset becomes 0; no upper bound is applied.
    return std::max(0, queryNumber(request, QStringLiteral("offset")).value_or(0));
}

std::optional<DevResponse> requireText(
    const Json &body, const char *key, QString &into, qsizetype maxUnits, bool trimmed)
{
    const Field<QString> field = textField(body, key);
    // With trimmed set, a value of only whitespace counts as missing.
    const QString value = trimmed ? field.value.trimmed() : field.value;
    // A wrong type gets the missing-parameter answer here, not wrongField.
    if (field.wrongType || value.isEmpty())
        return DevResponse::error(422, QStringLiteral("缺少参数：%1").arg(QLatin1String(key)));
    // Length is counted in UTF-16 code units, after any trimming.
    if (value.size() > maxUnits)
        return tooLong(key);
    // into changes only on success; every refusal leaves it as it was.
    into = value;
    return std::nullopt;
}

std::optional<DevResponse> optionalText(
    const Json &body, const char *key, std::optional<QString> &into, qsizetype maxUnits)
{
    const Field<QString> field = textField(body, key);
    if (field.wrongType)
        return wrongField(key);
    if (field.value.size() > maxUnits)
        return tooLong(key);
    // A present empty string stays present and empty, distinct from an absent field, which gives
    // nullopt.
    into = field.present ? std::optional<QString>(field.value) : std::nullopt;
    return std::nullopt;
}

std::optional<DevResponse> optionalTextList(const Json &body, const char *key,
    std::optional<QStringList> &into, qsizetype maxEntries, qsizetype maxUnits)
{
    const auto list = body.find(key);
    // Absent and JSON null both reset into, meaning the list was not given.
    if (list == body.end() || list->is_null()) {
        into.reset();
        return std::nullopt;
    }
    if (!list->is_array())
        return wrongField(key);
    // The entry count is checked before any entry is converted, so an oversized array is refused
    // without building the list.
    if (qsizetype(list->size()) > maxEntries)
        return tooLong(key);
    QStringList texts;
    texts.reserve(qsizetype(list->size()));
    for (const Json &entry : *list) {
        if (!entry.is_string())
            return wrongField(key);
        // Each entry is appended before its length check; on any refusal the partial list is
        // discarded and into keeps its old value.
        texts.append(QString::fromStdString(entry.get<std::string>()));
        if (texts.constLast().size() > maxUnits)
            return tooLong(key);
    }
    into = std::move(texts);
    return std::nullopt;
}

std::optional<DevResponse> requireBool(const Json &body, const char *key, bool &into)
{
    const Field<bool> field = boolField(body, key);
    // Unlike the text helpers, an absent flag is refused, with wrongField.
    if (!field.present || field.wrongType)
        return wrongField(key);
    into = field.value;
    return std::nullopt;
}

std::optional<DevResponse> loginIdRefusal(const QString &loginId)
{
    // The length is in UTF-16 code units, from 1 to kMaxIdLength.
    if (!loginId.isEmpty() && loginId.size() <= kMaxIdLength)
        return std::nullopt;
    return DevResponse::error(422, QStringLiteral("账号须为1到%1个字符").arg(kMaxIdLength));
}

std::optional<DevResponse> deviceDescriptionRefusal(const Json &device)
{
    for (const auto &[key, maxUnits] : {
             std::pair("install_id", kMaxIdLength),
             std::pair("device_type", kMaxNameLength),
             std::pair("device_name", kMaxDeviceNameLength),
             std::pair("platform", kMaxNameLength),
             std::pair("app_version", kMaxNameLength),
         }) {
        // Each field is checked against its own bound in list order, and the first one over it is
        // named in the refusal.
        if (textOf(device, key).size() > maxUnits)
            return tooLong(key);
    }
    return std::nullopt;
}

DevResponse tooManyDevices()
{
    return DevResponse::error(409,
        QStringLiteral("设备数量已达上限（%1台），请先在设备管理中退出不用的设备")
            .arg(kMaxDevicesPerAccount));
}

ChatAccess memberAccess(DevState &state, const QString &chatId, const QString &userId)
{
    DevChat *chat = state.chats().chatById(chatId);
    if (!chat)
        return { nullptr, DevResponse::error(404, QStringLiteral("聊天不存在")) };
    if (!chat->member(userId))
        return { nullptr, DevResponse::error(403, QStringLiteral("你不是该聊天的成员")) };
    return { chat, std::nullopt };
}

ChatAccess groupAccess(DevState &state, const QString &chatId, const QString &userId, bool manage)
{
    DevChat *chat = state.chats().chatById(chatId);
    // A chat that exists but is not a group gets the same 404 as a missing one.
    if (!chat || !chat->isGroup())
        return { nullptr, DevResponse::error(404, QStringLiteral("群聊不存在")) };
    if (!chat->member(userId))
        return { nullptr, DevResponse::error(403, QStringLiteral("你不是该群成员")) };
    // Management rights are checked only when manage is set; plain members pass otherwise.
    if (manage && !chat->canManage(userId))
        return { nullptr, DevResponse::error(403, QStringLiteral("只有群主或管理员可以操作")) };
    return { chat, std::nullopt };
}

ChatRequest chatOfBody(
    DevState &state, const DevRequest &request, const QString &userId, ChatNeed need)
{
    std::optional<Json> body = request.jsonObject();
    if (!body)
        return { {}, nullptr, malformedBody() };
    QString chatId;
    if (auto refusal = requireText(*body, "chat_id", chatId, kMaxIdLength))
        return { {}, nullptr, refusal };
    // ChatNeed::Member uses memberAccess; any other need goes to groupAccess, which also checks
    // management rights for ManagedGroup.
    const ChatAccess access = need == ChatNeed::Member
        ? memberAccess(state, chatId, userId)
        : groupAccess(state, chatId, userId, need == ChatNeed::ManagedGroup);
    // The parsed body is returned even with a refusal, in which case the chat is null.
    return { std::move(*body), access.chat, access.refusal };
}

ChatRequest chatOfQuery(DevState &state, const DevRequest &request, const QString &userId)
{
    const ChatAccess access = memberAccess(
        state, request.queryValue(QStringLiteral("chat_id")).value_or(QString()), userId);
    return { {}, access.chat, access.refusal };
}

MessageAccess messageAccess(DevState &state, const QString &messageId, const QString &userId)
{
    DevMessage *message = state.chats().messageById(messageId);
    DevChat *chat = message ? state.chats().chatById(message->chatId) : nullptr;
    // A message deleted for this user gets the same 404 as one that does not exist.
    if (!message || !chat || message->deletedFor.contains(userId))
        return { nullptr, nullptr, DevResponse::error(404, QStringLiteral("消息不存在")) };
    const DevMember *member = chat->member(userId);
    if (!member)
        return { nullptr, nullptr, DevResponse::error(403, QStringLiteral("你不是该聊天的成员")) };
    // Messages created at or before the member's clear time count as gone for that member, an
    // equal time included.
    if (member->clearedAt.isValid() && message->createdAt <= member->clearedAt)
        return { nullptr, nullptr, DevResponse::error(404, QStringLiteral("消息不存在")) };
    return { message, chat, std::nullopt };
}

MessageAccess bodyMessageAccess(DevState &state, const DevRequest &request, const QString &userId)
{
    const std::optional<Json> body = request.jsonObject();
    if (!body)
        return { nullptr, nullptr, malformedBody() };
    QString messageId;
    if (auto refusal = requireText(*body, "message_id", messageId, kMaxIdLength))
        return { nullptr, nullptr, refusal };
    return messageAccess(state, messageId, userId);
}

DevMessage &postMessage(DevServer &server, DevChat &chat, DevMessage message)
{
    // Only a sender who is a member is marked as having written; a message without a sender, or
    // from a non-member, skips this.
    if (DevMember *sender = message.senderId ? chat.member(*message.senderId) : nullptr)
        sender->wrote = true;
    message.chatId = chat.id;
    // The message is moved into storage; the returned reference is the stored copy, which the
    // pushes below render.
    DevMessage &stored = server.state().chats().addMessage(std::move(message), server.now());
    for (DevMember &member : chat.members) {
        // Posting unhides the chat for every member, the sender included.
        member.isHidden = false;
        // Each member gets their own rendering of the message, built for their user id.
        server.push(member.userId,
            Json { { "type", "new_message" }, { "chat_id", textJson(chat.id) },
                { "message", messageJson(server.state(), chat, stored, member.userId) } });
    }
    return stored;
}

std::optional<DevResponse> takeRoom(DevState &state, const DevChat &chat, DevMessage &message)
{
    const DevMember *peer = message.senderId ? chat.peerOf(*message.senderId) : nullptr;
    // Friendship counts only when the sender has a peer in the chat; with no sender or no peer it
    // is false.
    const bool betweenFriends = peer && state.social().areFriends(*message.senderId, peer->userId);
    switch (state.chats().roomFor(message, betweenFriends)) {
    case ChatState::Room::Store:
        return std::nullopt;
    case ChatState::Room::FriendsReserve:
        // The flag is set on the caller's message before it is stored, and no refusal is returned.
        message.inFriendsReserve = true;
        return std::nullopt;
    case ChatState::Room::None:
        break;
    }
    // Only Room::None reaches this 507 answer.
    return DevResponse::error(507, QStringLiteral("服务器存储空间已满，消息未发送"));
}

void postNotice(DevServer &server, DevChat &chat, const QString &actorId, const QString &text)
{
    DevMessage notice;
    notice.content = text;
    notice.noticeOf = actorId;
    // Notices are treated as not between friends and are posted only when the regular store has
    // room; otherwise they are dropped without a refusal.
    if (server.state().chats().roomFor(notice, false) == ChatState::Room::Store)
        postMessage(server, chat, std::move(notice));
}

void pushGroupUpdate(DevServer &server, const DevChat &chat, const Json &changes)
{
    Json frame { { "type", "group_info_updated" }, { "chat_id", textJson(chat.id) },
        { "name", textJson(chat.name) } };
    // Entries in changes overwrite the base keys, so a change may replace the name set above.
    for (const auto &[key, value] : changes.items())
        frame[key] = value;
    // Every member gets the same frame, including the one who made the change.
    for (const DevMember &member : chat.members)
        server.push(member.userId, frame);
}

void pushChatRemoved(
    DevServer &server, const QString &userId, const QString &chatId, const QString &reason)
{
    server.push(userId,
        Json { { "type", "chat_removed" }, { "chat_id", textJson(chatId) },
            { "reason", textJson(reason) } });
}

} // namespace veyra::devserver
