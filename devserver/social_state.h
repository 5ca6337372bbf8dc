#pragma once

#include "devserver/exchange.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace veyra::devserver {

class DevState;

// One side of a friendship: what `ownerId` keeps about `friendUserId`. Each side has its own id,
// the "friend_id" its owner addresses the friendship with.
struct DevFriend
{
    QString id;
    QString ownerId;
    QString friendUserId;
    QDateTime createdAt;
    std::optional<QString> groupName;
    std::optional<QString> remark;
    QStringList tags;
    bool isStarred = false;
    std::optional<QString> source; // how the two became friends
};

struct DevFriendRequest
{
    QString id;
    QString fromUserId;
    QString toUserId;
    std::optional<QString> message;
    QDateTime createdAt;
    QString status = QStringLiteral("pending"); // "pending", "accepted" or "rejected"
};

// What a profile shows beyond the account itself.
struct DevProfile
{
    std::optional<QString> publicId;
    std::optional<QString> bio;
    std::optional<QString> phone;
    bool multiDeviceSync = true;
};

// Friends, friend requests, block lists and profile details, in memory.
class SocialState
{
public:
    // The seed's "friends" ([{"between": [user, user], "created_at", "source", "notes": {user id:
    // {"remark", "group_name", "tags", "is_starred"}}}]), "friend_requests" ([{"id", "from", "to",
    // "message", "created_at"}]), "blocked" ([{"user_id", "blocked_user_id"}]) and "profiles"
    // ([{"user_id", "public_id", "bio", "phone"}]). Users must be seed users. Throws
    // std::runtime_error on a malformed entry.
    void loadSeed(const Json &seed, DevState &state);

    DevFriend *friendById(const QString &id);
    DevFriend *friendOf(const QString &ownerId, const QString &friendUserId);
    std::deque<DevFriend *> friendsOf(const QString &ownerId);
    bool areFriends(const QString &a, const QString &b) { return friendOf(a, b) != nullptr; }
    // Both sides; answers the side of `a`.
    DevFriend &befriend(const QString &a, const QString &b, const QDateTime &now,
        const std::optional<QString> &source);
    void unfriend(const QString &a, const QString &b);

    DevFriendRequest *requestById(const QString &id);
    DevFriendRequest *pendingRequest(const QString &fromUserId, const QString &toUserId);
    // A new pending request; an earlier one between the two in the same direction, answered by
    // now, is dropped.
    DevFriendRequest &addRequest(const QString &fromUserId, const QString &toUserId,
        const std::optional<QString> &message, const QDateTime &now);
    std::deque<DevFriendRequest *> pendingRequestsTo(const QString &userId);

    bool hasBlocked(const QString &userId, const QString &otherId) const;
    void setBlocked(const QString &userId, const QString &otherId, bool blocked);
    QStringList blockedBy(const QString &userId) const { return m_blocked.value(userId); }

    DevProfile &profile(const QString &userId) { return m_profiles[userId]; }
    // The user whose profile has this phone number; empty when none.
    QString userByPhone(const QString &phone) const;

    // Drops every friendship, request and block of the account.
    void forget(const QString &userId);

private:
    std::deque<DevFriend> m_friends;
    std::deque<DevFriendRequest> m_requests;
    QHash<QString, QStringList> m_blocked; // user id -> the users it blocked, in order
    QHash<QString, DevProfile> m_profiles;
    int m_nextId = 1;
};

} // namespace veyra::devserver
