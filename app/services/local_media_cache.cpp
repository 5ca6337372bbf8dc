/*
 * A process-wide map from uploaded media URLs to local paths. Once more than kCapacity URLs are
 * held, the least recently remembered one is dropped, and m_order and m_paths always hold the same
 * URLs.
 */
#include "services/local_media_cache.h"

namespace veyra {

LocalMediaCache &LocalMediaCache::instance()
{
    static LocalMediaCache cache;
    return cache;
}

void LocalMediaCache::remember(const std::optional<QString> &mediaUrl, const QString &localPath)
{
    if (!mediaUrl || mediaUrl->isEmpty() || localPath.isEmpty())
        return;
    // Remembering a URL again moves it to the newest end instead of adding a second order entry.
    if (m_paths.contains(*mediaUrl))
        m_order.removeOne(*mediaUrl);
    m_order.append(*mediaUrl);
    m_paths.insert(*mediaUrl, localPath);
    while (m_order.size() > kCapacity)
        m_paths.remove(m_order.takeFirst());
}

std::optional<QString> LocalMediaCache::pathFor(const std::optional<QString> &mediaUrl) const
{
    if (!mediaUrl || mediaUrl->isEmpty())
        return std::nullopt;
    const auto found = m_paths.constFind(*mediaUrl);
    if (found == m_paths.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace veyra
