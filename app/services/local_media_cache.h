#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace veyra {

// Which local file an uploaded media URL came from, so the sender's own bubble shows the file
// instead of downloading it again. In memory only, the 64 most recently remembered URLs.
class LocalMediaCache
{
public:
    static constexpr qsizetype kCapacity = 64;

    static LocalMediaCache &instance();

    // Ignored for an absent or empty URL or an empty path; makes the URL the newest entry.
    void remember(const std::optional<QString> &mediaUrl, const QString &localPath);
    // The path remembered for exactly this URL text. Reading leaves the order alone.
    std::optional<QString> pathFor(const std::optional<QString> &mediaUrl) const;

private:
    QStringList m_order; // oldest first
    QHash<QString, QString> m_paths;
};

} // namespace veyra
