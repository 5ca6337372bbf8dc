#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <optional>

namespace veyra::devserver {

// The keys each owner added to a store that keeps only an owner's latest ones (sessions, tokens),
// oldest first: adding one past the limit answers the oldest, for the store to drop.
class OwnedKeys
{
public:
    explicit OwnedKeys(qsizetype limit)
        : m_limit(limit)
    { }

    // The key that no longer fits, if any.
    std::optional<QString> add(const QString &owner, const QString &key);
    // A key its store dropped by other means; it no longer counts.
    void remove(const QString &owner, const QString &key);

private:
    qsizetype m_limit;
    QHash<QString, std::deque<QString>> m_keys;
};

} // namespace veyra::devserver
