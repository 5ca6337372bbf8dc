/*
 * Keeps the social graph in memory: friendships as two one-sided DevFriend records, friend
 * requests, per-user block lists and profile details. All of them are found by linear scans over
 * deques, except the hashed blocks and profiles. loadSeed fills them from the seed after DevState
 * has placed its users, since every user it names is checked with userById. One counter, m_nextId,
 * numbers both friend sides ("fN") and requests ("frN"). Pointers and references handed out stay
 * valid across appends but not across unfriend, addRequest or forget, which erase from the middle
 * of a deque.
 */
#include "devserver/social_state.h"

#include "devserver/seed_reading.h"
#include "devserver/state.h"

#include <QTimeZone>

#include <stdexcept>

namespace veyra::devserver {

namespace {

[[noreturn]] void socialSeedFailure(const std::string &what)
{
    seed::fail("social data", what);
}

QString seedUser(const Json &entry, const char *list, const char *key, DevState &state)
{
    const QString id = seed::text(entry, list, key, false);
    // An absent key reads as an empty id, which names no user and so fails here as well.
    if (!state.userById(id))
        socialSeedFailure(std::string("\"") + key + "\" does not name a seed user");
    return id;
}

QDateTime seedTime(const Json &entry, const char *list)
{
    const QDateTime time = seed::time(entry, list, "created_at");
    // Entries without "created_at" all get one fixed UTC moment, so seeded times do not depend on
    // when the server starts.
    return time.isValid() ? time : QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc());
}

} // namespace

void SocialState::loadSeed(const Json &seed, DevState &state)
{
    for (const Json &entry : seed::list(seed, "friends")) {
        const auto between = entry.find("between");
        if (between == entry.end() || !between->is_array() || between->size() != 2)
            socialSeedFailure("a friendship needs \"between\" with two users");
        const auto userAt = [&](std::size_t index) {
            const Json &item = between->at(index);
            const QString id
                = item.is_string() ? QString::fromStdString(item.get<std::string>()) : QString();
            if (!state.userById(id))
                socialSeedFailure("\"between\" does not name two seed users");
            return id;
        };
        const QString a = userAt(0);
        const QString b = userAt(1);
        // befriend skips sides that exist, so a repeated pair would pass silently without this
        // check.
        if (a == b || areFriends(a, b))
            socialSeedFailure("a friendship of a user with itself, or given twice");
        befriend(a, b, seedTime(entry, "friends"), seed::optionalText(entry, "friends", "source"));
        const Json notes = entry.value("notes", Json::object());
        for (const auto &[ownerId, note] : notes.items()) {
            const QString owner = QString::fromStdString(ownerId);
            // A note under a's id fills a's side towards b; any other owner id is looked up
            // towards a, so a note under b's id fills b's side.
            DevFriend *side = friendOf(owner, owner == a ? b : a);
            if (!side || !note.is_object())
                socialSeedFailure("notes must be kept by one of the two friends");
            side->remark = seed::optionalText(note, "friends", "remark");
            side->groupName = seed::optionalText(note, "friends", "group_name");
            side->tags = seed::texts(note, "friends", "tags");
            side->isStarred = seed::flag(note, "friends", "is_starred", false);
        }
    }
    constexpr const char *kRequests = "friend_requests";
    for (const Json &entry : seed::list(seed, kRequests)) {
        // addRequest removes any earlier request in the same direction, so of two seed requests
        // from one user to another only the later one stays.
        DevFriendRequest &request = addRequest(seedUser(entry, kRequests, "from", state),
            seedUser(entry, kRequests, "to", state),
            seed::optionalText(entry, kRequests, "message"), seedTime(entry, kRequests));
        if (const std::optional<QString> id = seed::optionalText(entry, kRequests, "id")) {
            if (requestById(*id))
                socialSeedFailure("repeated friend request id");
            request.id = *id;
        }
    }
    for (const Json &entry : seed::list(seed, "blocked"))
        setBlocked(seedUser(entry, "blocked", "user_id", state),
            seedUser(entry, "blocked", "blocked_user_id", state), true);
    for (const Json &entry : seed::list(seed, "profiles")) {
        // profile() inserts a default DevProfile for a new user; a key left out of the entry
        // resets its field to no value.
        DevProfile &details = profile(seedUser(entry, "profiles", "user_id", state));
        details.publicId = seed::optionalText(entry, "profiles", "public_id");
        details.bio = seed::optionalText(entry, "profiles", "bio");
        details.phone = seed::optionalText(entry, "profiles", "phone");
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
    // Each missing side is made in turn: with m_nextId at 7, a fresh pair gives a's side "f7" and
    // b's "f8". A side that already exists keeps its id and data.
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
    // Both sides exist after the loop, so the dereference finds a's side.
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
    // Every earlier request from the same sender to the same receiver goes, whatever its status,
    // so each direction holds at most one.
    std::erase_if(m_requests, [&](const DevFriendRequest &earlier) {
        return earlier.fromUserId == fromUserId && earlier.toUserId == toUserId;
    });
    DevFriendRequest request;
    // Seeded requests may already hold an "frN" id; with "fr4" seeded and the counter at 4, the
    // loop skips to "fr5".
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
    // m_requests runs oldest to newest, since addRequest appends and re-sending moves a pair's
    // request to the end.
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
    // operator[] adds an empty list for the user even when unblocking.
    QStringList &list = m_blocked[userId];
    if (blocked && !list.contains(otherId))
        list.append(otherId);
    else if (!blocked)
        list.removeAll(otherId);
}

QString SocialState::userByPhone(const QString &phone) const
{
    for (auto it = m_profiles.constBegin(); it != m_profiles.constEnd(); ++it) {
        // Profiles without a phone never match; with two equal phones the first in hash order
        // wins.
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
    // Both the user's own list and the user's place in everyone else's list go; its profile is
    // left as is.
    m_blocked.remove(userId);
    for (QStringList &list : m_blocked)
        list.removeAll(userId);
}

} // namespace veyra::devserver
