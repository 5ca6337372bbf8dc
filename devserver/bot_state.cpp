/*
 * Keeps the dev server's bots in memory: loadSeed fills the book from the seed, create adds bots
 * with generated ids and tokens, and byId, ownedBy and remove look them up or drop them. Bots sit
 * in a deque, so pointers and references handed out stay valid across create but not across
 * remove.
 */
#include "devserver/bot_state.h"

#include "devserver/seed_reading.h"

#include <QRandomGenerator>

#include <algorithm>

namespace veyra::devserver {

// The owner id is left out of the record, and an empty creation time is sent as null.
Json DevBot::toJson() const
{
    Json allowed = Json::array();
    for (const QString &chatId : allowedChatIds)
        allowed.push_back(chatId.toStdString());
    return Json {
        { "id", id.toStdString() },
        { "name", name.toStdString() },
        { "bot_token", token.toStdString() },
        { "is_active", isActive },
        { "allowed_chat_ids", std::move(allowed) },
        { "created_at", createdAt.isEmpty() ? Json() : Json(createdAt.toStdString()) },
    };
}

void BotBook::loadSeed(const Json &seed)
{
    constexpr const char *kList = "bots";
    for (const Json &entry : seed::list(seed, kList)) {
        DevBot bot;
        bot.id = seed::text(entry, kList, "id", true);
        bot.ownerId = seed::text(entry, kList, "owner_id", true);
        bot.name = seed::text(entry, kList, "name", true);
        bot.token = seed::text(entry, kList, "bot_token", true);
        bot.isActive = seed::flag(entry, kList, "is_active", true);
        bot.allowedChatIds = seed::texts(entry, kList, "allowed_chat_ids");
        bot.createdAt = seed::text(entry, kList, "created_at", false);
        // Checked before the push, so a repeated id throws and the bots loaded so far stay.
        if (byId(bot.id))
            throw std::runtime_error("seed bot id used twice: " + bot.id.toStdString());
        m_bots.push_back(std::move(bot));
    }
}

// Pointers are in seed and creation order.
QList<const DevBot *> BotBook::ownedBy(const QString &userId) const
{
    QList<const DevBot *> bots;
    for (const DevBot &bot : m_bots) {
        if (bot.ownerId == userId)
            bots.append(&bot);
    }
    return bots;
}

DevBot *BotBook::byId(const QString &id)
{
    for (DevBot &bot : m_bots) {
        if (bot.id == id)
            return &bot;
    }
    return nullptr;
}

DevBot &BotBook::create(const QString &ownerId, const QString &name, const QString &now)
{
    DevBot bot;
    // The empty id forces at least one pass, and the counter skips ids the seed already uses: with
    // a seeded "bot1", the first created bot gets "bot2".
    while (bot.id.isEmpty() || byId(bot.id))
        bot.id = QStringLiteral("bot%1").arg(m_nextId++);
    bot.ownerId = ownerId;
    bot.name = name;
    bot.token = newToken();
    bot.createdAt = now;
    m_bots.push_back(std::move(bot));
    // The reference stays valid after later creates, since push_back on a deque keeps existing
    // elements in place.
    return m_bots.back();
}

bool BotBook::remove(const QString &id)
{
    // True only if at least one bot had the id.
    return std::erase_if(m_bots, [&id](const DevBot &bot) { return bot.id == id; }) > 0;
}

QString BotBook::newToken()
{
    QByteArray bytes(24, Qt::Uninitialized);
    // 24 bytes are filled as 6 random 32-bit words.
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / int(sizeof(quint32)));
    // 24 bytes encode to exactly 32 base64url characters with no padding, so a token is 36
    // characters in all.
    return QStringLiteral("vbt_")
        + QString::fromLatin1(
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace veyra::devserver
