/*
 * Tracks each owner's keys in insertion order, capped at m_limit, so a store can drop whatever add
 * answers as evicted.
 */
#include "devserver/owned_keys.h"

#include <algorithm>

namespace veyra::devserver {

std::optional<QString> OwnedKeys::add(const QString &owner, const QString &key)
{
    std::deque<QString> &keys = m_keys[owner];
    keys.push_back(key);
    if (qsizetype(keys.size()) <= m_limit)
        return std::nullopt;
    QString oldest = std::move(keys.front());
    keys.pop_front();
    return oldest;
}

void OwnedKeys::remove(const QString &owner, const QString &key)
{
    const auto found = m_keys.find(owner);
    if (found == m_keys.end())
        return;
    std::deque<QString> &keys = *found;
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    // An owner with no keys left loses its entry; every copy of the key is removed.
    if (keys.empty())
        m_keys.erase(found);
}

} // namespace veyra::devserver
