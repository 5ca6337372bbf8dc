#pragma once

#include "devserver/exchange.h"
#include "devserver/store_bounds.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace veyra::devserver {

class DevState;

// One member of a chat, with what only that member sees of it.
struct DevMember
{
    QString userId;
    QString role = QStringLiteral("member"); // "owner", "admin" or "member"
    std::optional<QString> alias;
    std::optional<QString> remark;
    bool savedToContacts = false;
    bool isMuted = false;
    bool isPinned = false;
    bool isHidden = false; // dropped from the member's conversation list until the next message
    bool isBot = false; // a bot account: its messages are marked as a bot's
    // The member who put this one in the chat, at its creation or later (for a private chat, the
    // one who opened it); empty when this one created or joined it. The groups others put an
    // account in are bounded (kMaxGroupsAddedByOthers).
    QString addedBy;
    bool wrote = false; // the member wrote in the chat
    QDateTime joinedAt;
    QDateTime clearedAt; // the member sees nothing created up to this time; invalid: nothing
    QDateTime readAt; // read mark; invalid: nothing read yet

    bool addedByOther() const { return !addedBy.isEmpty(); }
    // The member created, joined, wrote in or pinned the chat: no chat others put the member in
    // pushes it out of the member's list.
    bool ownsChat() const { return !addedByOther() || wrote || isPinned; }
};

// A private chat of two members (one may be a bot account) or a group.
struct DevChat
{
    QString id;
    QString type = QStringLiteral("private"); // "private" or "group"
    QString name; // groups only
    std::optional<QString> announcement;
    std::optional<QString> description;
    std::optional<QString> avatarUrl;
    QString groupNo; // groups only: the number others join with
    std::optional<QString> botId; // a private chat with a bot
    QDateTime createdAt;
    std::vector<DevMember> members; // in the order they joined

    bool isGroup() const { return type == QLatin1String("group"); }
    DevMember *member(const QString &userId);
    const DevMember *member(const QString &userId) const;
    // The other member of a private chat; nullptr for a group.
    const DevMember *peerOf(const QString &userId) const;
    bool canManage(const QString &userId) const; // owner or admin
};

struct DevMessage
{
    QString id;
    QString chatId;
    std::optional<QString> senderId; // none for a notice of the server
    QString contentType = QStringLiteral("text");
    std::optional<QString> content;
    std::optional<QString> mediaUrl;
    std::optional<QString> mediaThumbnailUrl;
    std::optional<qint64> videoDurationSeconds;
    std::optional<qint64> audioDurationSeconds;
    std::optional<QString> contentHash;
    std::optional<qint64> fileSize; // bytes of the media file, when known
    bool isBot = false;
    bool isRecalled = false;
    QDateTime recalledAt;
    std::optional<QString> forwardedFromMsgId;
    std::optional<QString> replyToMsgId;
    Json replyTo; // snapshot of the answered message, or null
    Json cardPayload; // object or null
    QStringList mentionedUserIds;
    QDateTime createdAt;
    QSet<QString> deletedFor; // members who deleted it from their own view
    // A notice of the server: the member whose act it tells of.
    QString noticeOf;
    // Held past the store's bound, in the reserve kept for chats between friends.
    bool inFriendsReserve = false;

    // The account whose share of the store the message takes: its sender, or for a notice the
    // member it tells of; empty for the seed's notices.
    QString holder() const { return senderId.value_or(noticeOf); }
};

// What the store of uploaded files hears of the messages that name its files ("/uploads/..."), as
// their address or as a text of their card (a merged forward's items): a file its uploader sent
// stays while a message names it.
class FileUses
{
public:
    virtual ~FileUses() = default;
    // A message that names the file was kept; `holder` is the account whose share it takes.
    virtual void named(const QString &path, const QString &holder) = 0;
    // No kept message names the file any more: the last one was recalled or removed.
    virtual void unnamed(const QString &path) = 0;
};

// A user's report of a message, waiting for an operator until resolved.
struct DevReport
{
    QString id;
    QString reporterId;
    QString messageId;
    std::optional<QString> reason;
    QDateTime createdAt;
    bool resolved = false;
};

// Chats, their members and messages, and message reports, in memory.
class ChatState
{
public:
    // The seed's "chats": each with "id", "type", "members" ([{"user_id", "role", "unread",
    // "is_muted", "is_pinned", "is_bot", "alias", "remark"}]), for groups "name", "group_no",
    // "announcement", "description"; for a bot chat "bot_id"; "messages" listed one by one and
    // "generate" ({"count", "from", "step_minutes"}) for a deterministic run of messages of every
    // content type. Members must be seed users. The seed's "reports" ("id", "message_id",
    // "reporter_id", "reason", "resolved", "created_at") name seed messages. Throws
    // std::runtime_error on a malformed entry.
    void loadSeed(const Json &seed, DevState &state);

    DevChat *chatById(const QString &id);
    DevChat *groupByNo(const QString &groupNo);
    DevChat *privateChat(const QString &userA, const QString &userB);
    const std::deque<DevChat> &chats() const { return m_chats; }
    // Takes the chat; an empty id is made up, a group without a number gets the next free one.
    DevChat &addChat(DevChat chat);
    // Drops the chat with its messages.
    void removeChat(const QString &id);
    // A group's members come and go through these, so the groups others put each account in are
    // counted.
    void addMember(DevChat &chat, DevMember member);
    void removeMember(DevChat &chat, const QString &userId);
    // The groups others put the account in that it is still a member of.
    qsizetype groupsAddedByOthers(const QString &userId) const
    {
        return m_addedByOthers.value(userId);
    }
    // Whether the account chose to be with the other in a group: one it created or joined, the
    // other there before it came or brought in by it. No account that another person makes is
    // so, as a group's number lets anyone join it only after the account.
    bool choseToMeet(const QString &userId, const QString &otherId) const;

    // Every message of every chat, oldest first.
    const std::deque<DevMessage> &messages() const { return m_messages; }
    DevMessage *messageById(const QString &id);
    // Takes the message with a new id, created at `now` or just after the newest message, so that
    // creation times stay unique and in order.
    DevMessage &addMessage(DevMessage message, const QDateTime &now);
    // Gone for everyone, as when an operator deletes it. False when there is no such message.
    bool removeMessage(const QString &id);
    // Recalled by its sender: nothing it said is kept.
    void recall(DevMessage &message, const QDateTime &now);
    // What the messages held take against their bounds (store_bounds.h), all together and of one
    // account (DevMessage::holder). Seeds and addMessage are not held to them; the routes ask
    // where a message fits before they post it.
    qint64 heldBytes() const { return m_heldBytes; }
    qint64 heldBytesOf(const QString &accountId) const { return m_heldBy.value(accountId); }
    // Where one more message fits: within its holder's share, and then within the store's bound,
    // or past it, for a message between friends (`betweenFriends`), in the reserve kept for them
    // within its holder's slice of it (the message is then marked inFriendsReserve); None when it
    // fits nowhere.
    enum class Room
    {
        None,
        Store,
        FriendsReserve
    };
    Room roomFor(const DevMessage &message, bool betweenFriends) const;
    // Smaller bounds than kMaxHeldMessageBytes and kFriendsReserveBytes, for tests.
    void setMaxHeldBytes(qint64 bytes) { m_maxHeldBytes = bytes; }
    void setFriendsReserveBytes(qint64 bytes) { m_maxReserveBytes = bytes; }
    // Told of the uploaded files that kept messages name from now on.
    void setFileUses(FileUses *uses) { m_fileUses = uses; }
    // The messages of the chat the member sees, oldest first.
    std::vector<DevMessage *> visibleMessages(const DevChat &chat, const QString &userId);
    // The newest `limit` of them created before `before` (any time when invalid), oldest first.
    std::vector<DevMessage *> visiblePage(
        const DevChat &chat, const QString &userId, const QDateTime &before, int limit);
    // Whether the viewer counts the message as read: another member's message by the viewer's
    // read mark, the viewer's own by any other member's mark.
    bool isRead(const DevChat &chat, const DevMessage &message, const QString &viewerId) const;
    int unreadCount(const DevChat &chat, const QString &userId);

    DevReport &addReport(const QString &reporterId, const QString &messageId,
        const std::optional<QString> &reason, const QDateTime &now);
    const std::deque<DevReport> &reports() const { return m_reports; }
    DevReport *reportById(const QString &id);

private:
    void loadChat(const Json &entry, DevState &state);
    void loadReports(const Json &seed);
    void generateMessages(const DevChat &chat, const Json &plan, DevState &state);
    // A message id never given before in the server's life, removed messages' included.
    QString newMessageId();
    // Takes the messages out of the store's count (before they go) or into it (once kept).
    void release(const DevMessage &message);
    void hold(const DevMessage &message);
    void countHeld(const DevMessage &message, qint64 size, qint64 by);

    std::deque<DevChat> m_chats;
    std::deque<DevMessage> m_messages; // creation order
    std::deque<DevReport> m_reports;
    QDateTime m_lastCreated;
    QSet<QString> m_issuedIds; // the message ids the seed named; made-up ones count up
    qint64 m_heldBytes = 0;
    QHash<QString, qint64> m_heldBy; // by holder; none for a holder whose messages are all gone
    QHash<QString, qsizetype> m_namedFiles; // kept messages naming each uploaded file; none at 0
    FileUses *m_fileUses = nullptr;
    qint64 m_maxHeldBytes = kMaxHeldMessageBytes;
    qint64 m_maxReserveBytes = kFriendsReserveBytes;
    qint64 m_reserveHeld = 0; // of m_heldBytes, what the friends' reserve holds
    QHash<QString, qint64> m_reserveHeldBy; // the same by holder; none at 0
    QHash<QString, qsizetype> m_addedByOthers; // none for an account at 0
    int m_nextId = 1;
    int m_nextGroupNo = 100001;
};

} // namespace veyra::devserver
