/*
 * Stores the moments feed oldest first in a deque, so pointers and references from byId, add and
 * all stay valid across later adds, while remove may invalidate them. DevMoment decides who sees a
 * post and who liked it; MomentBook seeds, lists and edits the posts. Ids that add and addComment
 * create come from one counter shared by both, prefixed "mo" or "mc", and skip any id already
 * taken.
 */
#include "devserver/moment_state.h"

#include "devserver/seed_reading.h"

#include <algorithm>

namespace veyra::devserver {

bool DevMoment::visibleTo(const QString &viewerId) const
{
    // The author sees a post of every visibility, "private" included; "private" and any other text
    // fall through to the final false.
    if (viewerId == userId || visibility == QLatin1String("public"))
        return true;
    if (visibility == QLatin1String("partial"))
        return visibleUserIds.contains(viewerId);
    if (visibility == QLatin1String("exclude"))
        return !visibleUserIds.contains(viewerId);
    return false;
}

bool DevMoment::likedBy(const QString &viewerId) const
{
    return std::any_of(likes.begin(), likes.end(),
        [&viewerId](const DevMomentLike &like) { return like.userId == viewerId; });
}

bool DevMoment::isVisibility(const QString &text)
{
    return text == QLatin1String("public") || text == QLatin1String("private")
        || text == QLatin1String("partial") || text == QLatin1String("exclude");
}

void MomentBook::loadSeed(const Json &seed)
{
    constexpr const char *kList = "moments";
    for (const Json &entry : seed::list(seed, kList)) {
        DevMoment moment;
        moment.id = seed::text(entry, kList, "id", true);
        moment.userId = seed::text(entry, kList, "user_id", true);
        moment.content = seed::optionalText(entry, kList, "content");
        moment.images = seed::texts(entry, kList, "images");
        moment.videoUrl = seed::optionalText(entry, kList, "video_url");
        // An absent visibility means "public"; an explicit unknown one stops the load.
        moment.visibility = seed::optionalText(entry, kList, "visibility").value_or("public");
        if (!DevMoment::isVisibility(moment.visibility))
            throw std::runtime_error("seed moment with an unknown visibility");
        moment.visibleUserIds = seed::texts(entry, kList, "visible_user_ids");
        moment.createdAt = seed::text(entry, kList, "created_at", true);
        for (const Json &like : seed::list(entry, "likes")) {
            moment.likes.append(DevMomentLike { seed::text(like, "likes", "user_id", true),
                seed::text(like, "likes", "created_at", false) });
        }
        for (const Json &comment : seed::list(entry, "comments")) {
            moment.comments.append(DevMomentComment { seed::text(comment, "comments", "id", true),
                seed::text(comment, "comments", "user_id", true),
                seed::text(comment, "comments", "content", true),
                seed::text(comment, "comments", "created_at", false) });
        }
        // Checked against the moments already loaded, before this one is stored.
        if (byId(moment.id))
            throw std::runtime_error("seed moment id used twice: " + moment.id.toStdString());
        m_moments.push_back(std::move(moment));
    }
}

QList<const DevMoment *> MomentBook::all() const
{
    QList<const DevMoment *> moments;
    for (auto it = m_moments.rbegin(); it != m_moments.rend(); ++it)
        moments.append(&*it);
    return moments;
}

DevMoment *MomentBook::byId(const QString &id)
{
    for (DevMoment &moment : m_moments) {
        if (moment.id == id)
            return &moment;
    }
    return nullptr;
}

DevMoment &MomentBook::add(DevMoment moment)
{
    // A seeded "mo1" does not advance m_nextId, so the loop steps past it: with m_nextId at 1 and
    // "mo1" taken, the moment gets "mo2" and the counter ends at 3.
    while (moment.id.isEmpty() || byId(moment.id))
        moment.id = QStringLiteral("mo%1").arg(m_nextId++);
    m_moments.push_back(std::move(moment));
    return m_moments.back();
}

bool MomentBook::remove(const QString &id)
{
    // True when a moment with the id was erased.
    return std::erase_if(m_moments, [&id](const DevMoment &moment) { return moment.id == id; }) > 0;
}

bool MomentBook::toggleLike(DevMoment &moment, const QString &userId, const QString &now)
{
    if (moment.likedBy(userId)) {
        // Drops every like of the user, so a like seeded twice goes as well.
        moment.likes.removeIf(
            [&userId](const DevMomentLike &like) { return like.userId == userId; });
        return false;
    }
    moment.likes.append(DevMomentLike { userId, now });
    return true;
}

const DevMomentComment &MomentBook::addComment(
    DevMoment &moment, const QString &userId, const QString &content, const QString &now)
{
    QString id;
    // Comment ids are unique across the whole book, so each candidate is checked against every
    // comment of every moment.
    const auto taken = [this](const QString &candidate) {
        return std::any_of(m_moments.begin(), m_moments.end(), [&](const DevMoment &m) {
            return std::any_of(m.comments.begin(), m.comments.end(),
                [&](const DevMomentComment &c) { return c.id == candidate; });
        });
    };
    // Shares m_nextId with add, so after a moment given "mo1" the first comment gets "mc2".
    while (id.isEmpty() || taken(id))
        id = QStringLiteral("mc%1").arg(m_nextId++);
    moment.comments.append(DevMomentComment { id, userId, content, now });
    // A reference into the moment's comment list; a later append to that list may reallocate it.
    return moment.comments.last();
}

} // namespace veyra::devserver
