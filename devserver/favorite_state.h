#pragma once

#include "devserver/exchange.h"

#include <QList>
#include <QSet>
#include <QString>

#include <deque>

namespace veyra::devserver {

// A chat message a user kept. One favorite per user and message.
struct DevFavorite
{
    QString id;
    QString userId;
    QString messageId;
    QString favoritedAt;
};

class FavoriteBook
{
public:
    // The seed's "favorites": "id", "user_id", "message_id", "favorited_at". Throws
    // std::runtime_error on a malformed entry.
    void loadSeed(const Json &seed);

    // Newest first.
    QList<const DevFavorite *> of(const QString &userId) const;
    // The user's favorite of the message, created when there is none.
    const DevFavorite &add(const QString &userId, const QString &messageId, const QString &now);
    bool remove(const QString &userId, const QString &messageId);

private:
    const DevFavorite *find(const QString &userId, const QString &messageId) const;

    std::deque<DevFavorite> m_favorites; // oldest first
    QSet<QString> m_seedIds;
    int m_nextId = 1;
};

} // namespace veyra::devserver
