#pragma once

#include "devserver/exchange.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>

namespace veyra::devserver {

// A bot of an account: its token lets it post into the chats on its allowlist while active.
struct DevBot
{
    QString id;
    QString ownerId;
    QString name;
    QString token;
    bool isActive = true;
    QStringList allowedChatIds;
    QString createdAt;

    // The bot as the client's bot record reads it.
    Json toJson() const;
};

class BotBook
{
public:
    // The seed's "bots": "id", "owner_id", "name", "bot_token" and optionally "is_active",
    // "allowed_chat_ids", "created_at". Throws std::runtime_error on a malformed entry.
    void loadSeed(const Json &seed);

    QList<const DevBot *> ownedBy(const QString &userId) const;
    DevBot *byId(const QString &id);
    DevBot &create(const QString &ownerId, const QString &name, const QString &now);
    bool remove(const QString &id);
    qsizetype count() const { return qsizetype(m_bots.size()); }
    // A fresh secret for a bot.
    static QString newToken();

private:
    std::deque<DevBot> m_bots;
    int m_nextId = 1;
};

} // namespace veyra::devserver
