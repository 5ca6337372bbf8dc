#pragma once

#include "devserver/exchange.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace veyra::devserver {

class DevState;

struct ArchivedChat
{
    QString id;
    QString type; // "private" or "group"
    QString name; // empty for a private chat: named after its members
    QStringList memberIds;
};

struct ArchivedMessage
{
    QString id;
    QString chatId;
    std::optional<QString> senderId; // none for a system notice
    QString contentType = QStringLiteral("text");
    std::optional<QString> content;
    std::optional<QString> mediaUrl;
    std::optional<qint64> fileSize;
    QString createdAt;
    bool isDeleted = false; // deleted by an operator or hidden when its media was archived
};

// The chats and messages as the favorites and the operator console read them: who is in a chat,
// what was said in it, and which media it carries.
class ChatArchive
{
public:
    // The seed's "chats" ("id", "type", optionally "name" and "member_ids") and "messages"
    // ("id", "chat_id", "created_at" and optionally "sender_id", "content_type", "content",
    // "media_url", "file_size"). Other keys of an entry are left alone. Throws
    // std::runtime_error on a malformed entry.
    void loadSeed(const Json &seed);

    const std::deque<ArchivedChat> &chats() const { return m_chats; }
    const ArchivedChat *chatById(const QString &id) const;
    bool isMember(const QString &chatId, const QString &userId) const;
    // The chat's name, or its members' nicknames for a private chat without one.
    QString chatName(const ArchivedChat &chat, DevState &state) const;

    // Messages not deleted, oldest first.
    QList<const ArchivedMessage *> messages() const;
    QList<const ArchivedMessage *> messagesOf(const QString &chatId) const;
    ArchivedMessage *messageById(const QString &id); // deleted ones included
    const ArchivedMessage *visibleMessage(const QString &id) const;

    // The message as the client's message record reads it.
    static Json messageJson(const ArchivedMessage &message, DevState &state);
    // The sender's nickname, "系统" for a system notice, "未知用户" for a removed account.
    static QString senderName(const ArchivedMessage &message, DevState &state);
    // The one-line preview of a message in a chat list.
    static QString preview(const ArchivedMessage &message);

private:
    std::deque<ArchivedChat> m_chats;
    std::deque<ArchivedMessage> m_messages; // oldest first
};

} // namespace veyra::devserver
