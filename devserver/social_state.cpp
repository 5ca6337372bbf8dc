#include "devserver/social_state.h"

#include "devserver/json_fields.h"
#include "devserver/state.h"

#include <QTimeZone>

#include <stdexcept>

namespace veyra::devserver {

namespace {

[[noreturn]] void seedFailure(const std::string &what)
{
    throw std::runtime_error("seed social data: " + what);
}

const Json &seedList(const Json &seed, const char *key)
{
    static const Json empty = Json::array();
    const auto it = seed.find(key);
    if (it == seed.end())
        return empty;
    if (!it->is_array())
        seedFailure(std::string("\"") + key + "\" is not a list");
    return *it;
}

QString seedUser(const Json &entry, const char *key, DevState &state)
{
    const Field<QString> field = textField(entry, key);
    if (field.wrongType || !state.userById(field.value))
        seedFailure(std::string("\"") + key + "\" does not name a seed user");
    return field.value;
}

std::optional<QString> seedOptionalText(const Json &entry, const char *key)
{
    const Field<QString> field = textField(entry, key);
    if (field.wrongType)
        seedFailure(std::string("\"") + key + "\" is not a text");
    return field.present ? std::optional<QString>(field.value) : std::nullopt;
}

QDateTime seedTime(const Json &entry)
{
    const std::optional<QString> text = seedOptionalText(entry, "created_at");
    const QDateTime time = text ? parseTime(*text) : QDateTime();
    if (text && !time.isValid())
        seedFailure("\"created_at\" is not an ISO-8601 time");
    return time.isValid() ? time : QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc());
}

} // namespace

void SocialState::loadSeed(const Json &seed, DevState &state)
{
    for (const Json &entry : seedList(seed, "friends")) {
        const auto between = entry.find("between");
        if (!entry.is_object() || between == entry.end() || !between->is_array()
            || between->size() != 2)
            seedFailure("a friendship needs \"between\" with two users");
        const auto userAt = [&](std::size_t index) {
            const Json &item = between->at(index);
            const QString id
                = item.is_string() ? QString::fromStdString(item.get<std::string>()) : QString();
            if (!state.userById(id))
                seedFailure("\"between\" does not name two seed users");
            return id;
        };
        const QString a = userAt(0);
        const QString b = userAt(1);
        if (a == b || areFriends(a, b))
            seedFailure("a friendship of a user with itself, or given twice");
        befriend(a, b, seedTime(entry), seedOptionalText(entry, "source"));
        const Json notes = entry.value("notes", Json::object());
        for (const auto &[ownerId, note] : notes.items()) {
            const QString owner = QString::fromStdString(ownerId);
            DevFriend *side = friendOf(owner, owner == a ? b : a);
            if (!side || !note.is_object())
                seedFailure("notes must be kept by one of the two friends");
            side->remark = seedOptionalText(note, "remark");
            side->groupName = seedOptionalText(note, "group_name");
            const Field<QStringList> tags = textListField(note, "tags");
            const Field<bool> starred = boolField(note, "is_starred");
            if (tags.wrongType || starred.wrongType)
                seedFailure("\"tags\" must be texts and \"is_starred\" a boolean");
            side->tags = tags.value;
            side->isStarred = starred.value;
        }
    }
    for (const Json &entry : seedList(seed, "friend_requests")) {
        DevFriendRequest &request = addRequest(seedUser(entry, "from", state),
            seedUser(entry, "to", state), seedOptionalText(entry, "message"), seedTime(entry));
        if (const std::optional<QString> id = seedOptionalText(entry, "id")) {
            if (requestById(*id))
                seedFailure("repeated friend request id");
            request.id = *id;
        }
    }
    for (const Json &entry : seedList(seed, "blocked"))
        setBlocked(
            seedUser(entry, "user_id", state), seedUser(entry, "blocked_user_id", state), true);
    for (const Json &entry : seedList(seed, "profiles")) {
        DevProfile &details = profile(seedUser(entry, "user_id", state));
        details.publicId = seedOptionalText(entry, "public_id");
        details.bio = seedOptionalText(entry, "bio");
        details.phone = seedOptionalText(entry, "phone");
    }
}

DevFriend *SocialState::friendById(const QString &id)
{
    for (DevFriend &side : m_friends) {
        if (side.id == id)
            return &side;
    }
    return nullptr;
}

DevFriend *SocialState::friendOf(const QString &ownerId, const QString &friendUserId)
{
    for (DevFriend &side : m_friends) {
        if (side.ownerId == ownerId && side.friendUserId == friendUserId)
            return &side;
    }
    return nullptr;
}

std::deque<DevFriend *> SocialState::friendsOf(const QString &ownerId)
{
    std::deque<DevFriend *> sides;
    for (DevFriend &side : m_friends) {
        if (side.ownerId == ownerId)
            sides.push_back(&side);
    }
    return sides;
}

DevFriend &SocialState::befriend(
    const QString &a, const QString &b, const QDateTime &now, const std::optional<QString> &source)
{
    for (const auto &[owner, other] : { std::pair(a, b), std::pair(b, a) }) {
        if (friendOf(owner, other))
            continue;
        DevFriend side;
        side.id = QStringLiteral("f%1").arg(m_nextId++);
        side.ownerId = owner;
        side.friendUserId = other;
        side.createdAt = now.toUTC();
        side.source = source;
        m_friends.push_back(std::move(side));
    }
    return *friendOf(a, b);
}

void SocialState::unfriend(const QString &a, const QString &b)
{
    std::erase_if(m_friends, [&](const DevFriend &side) {
        return (side.ownerId == a && side.friendUserId == b)
            || (side.ownerId == b && side.friendUserId == a);
    });
}

DevFriendRequest *SocialState::requestById(const QString &id)
{
    for (DevFriendRequest &request : m_requests) {
        if (request.id == id)
            return &request;
    }
    return nullptr;
}

DevFriendRequest *SocialState::pendingRequest(const QString &fromUserId, const QString &toUserId)
{
    for (DevFriendRequest &request : m_requests) {
        if (request.fromUserId == fromUserId && request.toUserId == toUserId
            && request.status == QLatin1String("pending"))
            return &request;
    }
    return nullptr;
}

DevFriendRequest &SocialState::addRequest(const QString &fromUserId, const QString &toUserId,
    const std::optional<QString> &message, const QDateTime &now)
{
    DevFriendRequest request;
    do
        request.id = QStringLiteral("fr%1").arg(m_nextId++);
    while (requestById(request.id));
    request.fromUserId = fromUserId;
    request.toUserId = toUserId;
    request.message = message;
    request.createdAt = now.toUTC();
    m_requests.push_back(std::move(request));
    return m_requests.back();
}

std::deque<DevFriendRequest *> SocialState::pendingRequestsTo(const QString &userId)
{
    std::deque<DevFriendRequest *> pending;
    for (DevFriendRequest &request : m_requests) {
        if (request.toUserId == userId && request.status == QLatin1String("pending"))
            pending.push_front(&request); // newest first
    }
    return pending;
}

bool SocialState::hasBlocked(const QString &userId, const QString &otherId) const
{
    return m_blocked.value(userId).contains(otherId);
}

void SocialState::setBlocked(const QString &userId, const QString &otherId, bool blocked)
{
    QStringList &list = m_blocked[userId];
    if (blocked && !list.contains(otherId))
        list.append(otherId);
    else if (!blocked)
        list.removeAll(otherId);
}

QString SocialState::userByPhone(const QString &phone) const
{
    for (auto it = m_profiles.constBegin(); it != m_profiles.constEnd(); ++it) {
        if (it->phone == phone)
            return it.key();
    }
    return {};
}

void SocialState::forget(const QString &userId)
{
    std::erase_if(m_friends, [&](const DevFriend &side) {
        return side.ownerId == userId || side.friendUserId == userId;
    });
    std::erase_if(m_requests, [&](const DevFriendRequest &request) {
        return request.fromUserId == userId || request.toUserId == userId;
    });
    m_blocked.remove(userId);
    for (QStringList &list : m_blocked)
        list.removeAll(userId);
}

} // namespace veyra::devserver
