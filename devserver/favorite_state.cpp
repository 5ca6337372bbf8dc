/*
 * Keeps users' favorite messages in one list, oldest first. The seed fills it, add() and remove()
 * change it, and find() holds it to one favorite per user and message. Seed ids are remembered so
 * that generated ids skip them.
 */
#include "devserver/favorite_state.h"

#include "devserver/seed_reading.h"

#include <algorithm>

namespace veyra::devserver {

void FavoriteBook::loadSeed(const Json &seed)
{
    constexpr const char *kList = "favorites";
    for (const Json &entry : seed::list(seed, kList)) {
        DevFavorite favorite { seed::text(entry, kList, "id", true),
            seed::text(entry, kList, "user_id", true), seed::text(entry, kList, "message_id", true),
            seed::text(entry, kList, "favorited_at", true) };
        // A second seed entry for the same user and message stops the load, since add() and
        // remove() rely on there being at most one.
        if (find(favorite.userId, favorite.messageId))
            throw std::runtime_error("seed favorite kept twice: " + favorite.id.toStdString());
        m_seedIds.insert(favorite.id);
        m_favorites.push_back(std::move(favorite));
    }
}

QList<const DevFavorite *> FavoriteBook::of(const QString &userId) const
{
    QList<const DevFavorite *> favorites;
    // Entries are appended in creation order, so walking from the back gives newest first.
    for (auto it = m_favorites.rbegin(); it != m_favorites.rend(); ++it) {
        if (it->userId == userId)
            favorites.append(&*it);
    }
    return favorites;
}

const DevFavorite &FavoriteBook::add(
    const QString &userId, const QString &messageId, const QString &now)
{
    if (const DevFavorite *existing = find(userId, messageId))
        return *existing;
    DevFavorite favorite { {}, userId, messageId, now };
    // The counter never goes back, so only the seed's own ids need looking up.
    while (favorite.id.isEmpty() || m_seedIds.contains(favorite.id))
        favorite.id = QStringLiteral("fav%1").arg(m_nextId++);
    m_favorites.push_back(std::move(favorite));
    return m_favorites.back();
}

bool FavoriteBook::remove(const QString &userId, const QString &messageId)
{
    // erase_if returns the count it dropped, so true means the favorite existed.
    return std::erase_if(m_favorites, [&](const DevFavorite &f) {
        return f.userId == userId && f.messageId == messageId;
    }) > 0;
}

const DevFavorite *FavoriteBook::find(const QString &userId, const QString &messageId) const
{
    for (const DevFavorite &favorite : m_favorites) {
        if (favorite.userId == userId && favorite.messageId == messageId)
            return &favorite;
    }
    return nullptr;
}

} // namespace veyra::devserver
