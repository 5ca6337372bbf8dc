/*
 * Holds the seeded chats and messages and answers lookups about them. loadSeed must read chats
 * before messages, because each message must name a known chat. After loading, messages are sorted
 * by creation time, and the list getters return the ones not deleted, in that order. The static
 * helpers turn a message into a client record, a sender name or a chat-list preview, using
 * DevState to look up the sender's account.
 */
#include "devserver/chat_archive.h"

#include "devserver/seed_reading.h"
#include "devserver/state.h"

#include <QDateTime>

#include <algorithm>

namespace veyra::devserver {

namespace {

// Parses an ISO 8601 text for ordering messages.
QDateTime timeOf(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

} // namespace

void ChatArchive::loadSeed(const Json &seed)
{
    for (const Json &entry : seed::list(seed, "chats")) {
        ArchivedChat chat { seed::text(entry, "chats", "id", true),
            seed::text(entry, "chats", "type", true), seed::text(entry, "chats", "name", false),
            seed::texts(entry, "chats", "member_ids") };
        // A repeated chat id throws before the chat is stored.
        if (chatById(chat.id))
            throw std::runtime_error("seed chat id used twice: " + chat.id.toStdString());
        m_chats.push_back(std::move(chat));
    }
    for (const Json &entry : seed::list(seed, "messages")) {
        ArchivedMessage message;
        message.id = seed::text(entry, "messages", "id", true);
        message.chatId = seed::text(entry, "messages", "chat_id", true);
        // This needs the full chat list, so a message whose chat is only listed later in the seed
        // still throws.
        if (!chatById(message.chatId))
            throw std::runtime_error(
                "seed message of an unknown chat: " + message.id.toStdString());
        message.senderId = seed::optionalText(entry, "messages", "sender_id");
        // A message without a content type is treated as text.
        message.contentType = seed::optionalText(entry, "messages", "content_type")
                                  .value_or(QStringLiteral("text"));
        message.content = seed::optionalText(entry, "messages", "content");
        message.mediaUrl = seed::optionalText(entry, "messages", "media_url");
        message.fileSize = seed::number(entry, "messages", "file_size");
        message.createdAt = seed::text(entry, "messages", "created_at", true);
        if (messageById(message.id))
            throw std::runtime_error("seed message id used twice: " + message.id.toStdString());
        m_messages.push_back(std::move(message));
    }
    // Stable, so messages with equal timestamps keep their seed order, and messages() and
    // messagesOf() return oldest first.
    std::stable_sort(m_messages.begin(), m_messages.end(),
        [](const ArchivedMessage &a, const ArchivedMessage &b) {
            return timeOf(a.createdAt) < timeOf(b.createdAt);
        });
}

const ArchivedChat *ChatArchive::chatById(const QString &id) const
{
    for (const ArchivedChat &chat : m_chats) {
        if (chat.id == id)
            return &chat;
    }
    return nullptr;
}

bool ChatArchive::isMember(const QString &chatId, const QString &userId) const
{
    const ArchivedChat *chat = chatById(chatId);
    return chat && chat->memberIds.contains(userId);
}

QString ChatArchive::chatName(const ArchivedChat &chat, DevState &state) const
{
    if (!chat.name.isEmpty())
        return chat.name;
    // Nicknames follow the order of the member ids, for example Ann and Bo give "Ann / Bo". A
    // member without an account gets the unknown-user placeholder, and a chat with no members gets
    // an empty name.
    QStringList names;
    for (const QString &memberId : chat.memberIds) {
        const DevUser *user = state.userById(memberId);
        names.append(user ? user->nickname : QStringLiteral("未知用户"));
    }
    return names.join(QStringLiteral(" / "));
}

// A linear scan that keeps the sorted order; messagesOf does the same, limited to one chat.
QList<const ArchivedMessage *> ChatArchive::messages() const
{
    QList<const ArchivedMessage *> messages;
    for (const ArchivedMessage &message : m_messages) {
        if (!message.isDeleted)
            messages.append(&message);
    }
    return messages;
}

QList<const ArchivedMessage *> ChatArchive::messagesOf(const QString &chatId) const
{
    QList<const ArchivedMessage *> messages;
    for (const ArchivedMessage &message : m_messages) {
        if (!message.isDeleted && message.chatId == chatId)
            messages.append(&message);
    }
    return messages;
}

ArchivedMessage *ChatArchive::messageById(const QString &id)
{
    for (ArchivedMessage &message : m_messages) {
        if (message.id == id)
            return &message;
    }
    return nullptr;
}

// Stops at the first matching id, so a deleted message yields null even though messageById would
// find it.
const ArchivedMessage *ChatArchive::visibleMessage(const QString &id) const
{
    for (const ArchivedMessage &message : m_messages) {
        if (message.id == id)
            return message.isDeleted ? nullptr : &message;
    }
    return nullptr;
}

Json ChatArchive::messageJson(const ArchivedMessage &message, DevState &state)
{
    const auto text = [](const std::optional<QString> &value) {
        return value ? Json(value->toStdString()) : Json();
    };
    // A sender id with no matching account still appears as sender_id, but its nickname and avatar
    // come out null.
    const DevUser *sender = message.senderId ? state.userById(*message.senderId) : nullptr;
    // The file size is not part of the record, and is_bot and is_recalled are always false.
    return Json {
        { "id", message.id.toStdString() },
        { "chat_id", message.chatId.toStdString() },
        { "sender_id", text(message.senderId) },
        { "sender_nickname", sender ? Json(sender->nickname.toStdString()) : Json() },
        { "avatar_url", sender ? text(sender->avatarUrl) : Json() },
        { "content", text(message.content) },
        { "content_type", message.contentType.toStdString() },
        { "media_url", text(message.mediaUrl) },
        { "is_bot", false },
        { "is_recalled", false },
        { "created_at", message.createdAt.toStdString() },
    };
}

QString ChatArchive::senderName(const ArchivedMessage &message, DevState &state)
{
    if (!message.senderId)
        return QStringLiteral("系统");
    const DevUser *sender = state.userById(*message.senderId);
    return sender ? sender->nickname : QStringLiteral("未知用户");
}

QString ChatArchive::preview(const ArchivedMessage &message)
{
    if (message.contentType == QLatin1String("image"))
        return QStringLiteral("[图片]");
    if (message.contentType == QLatin1String("video"))
        return QStringLiteral("[视频]");
    if (message.contentType == QLatin1String("audio"))
        return QStringLiteral("[语音]");
    // Only file messages keep their content after the tag; the other media types show just a tag.
    if (message.contentType == QLatin1String("file"))
        return QStringLiteral("[文件] ") + message.content.value_or(QString());
    // Text, and any content type not listed above, shows the content, or an empty string when
    // there is none.
    return message.content.value_or(QString());
}

} // namespace veyra::devserver
