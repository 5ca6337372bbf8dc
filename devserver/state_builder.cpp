/*
 * Builds a seed JSON object through chained calls, each appending an entry to m_seed's "users",
 * "friends", "chats" or "moments" array or editing an entry already there. build() hands the whole
 * object to DevState::fromSeed, so the builder's output goes through the same checks as a seed
 * file. Calls that edit an existing chat or user look it up by id and throw std::logic_error when
 * it is absent, so a chat must be added before its messages or unread counts. One message counter
 * spans all chats and sets both timestamps and media names.
 */
#include "devserver/state_builder.h"

#include "utils/json.h"

#include <QDateTime>
#include <QTimeZone>

#include <stdexcept>

namespace veyra::devserver {

namespace {

// After the creation time a chat of the seed gets when it names none.
const QDateTime kFirstMessage(QDate(2025, 3, 1), QTime(0, 0), QTimeZone::utc());

// Without a role the entry carries no "role" key at all.
Json member(const QString &userId, const char *role = nullptr)
{
    Json entry { { "user_id", json::fromQString(userId) } };
    if (role)
        entry["role"] = role;
    return entry;
}

} // namespace

StateBuilder &StateBuilder::user(
    const QString &id, const QString &loginId, const QString &password, const QString &nickname)
{
    m_seed["users"].push_back(Json { { "id", json::fromQString(id) },
        { "login_id", json::fromQString(loginId) }, { "password", json::fromQString(password) },
        { "nickname", json::fromQString(nickname.isEmpty() ? loginId : nickname) } });
    return *this;
}

StateBuilder &StateBuilder::friends(const QString &userA, const QString &userB)
{
    m_seed["friends"].push_back(Json {
        { "between", Json::array({ json::fromQString(userA), json::fromQString(userB) }) } });
    return *this;
}

StateBuilder &StateBuilder::privateChat(
    const QString &id, const QString &userA, const QString &userB)
{
    m_seed["chats"].push_back(Json { { "id", json::fromQString(id) }, { "type", "private" },
        { "members", Json::array({ member(userA), member(userB) }) } });
    return *this;
}

StateBuilder &StateBuilder::group(
    const QString &id, const QString &name, const QStringList &memberIds)
{
    Json members = Json::array();
    for (const QString &memberId : memberIds)
        members.push_back(member(memberId, members.empty() ? "owner" : "member"));
    m_seed["chats"].push_back(Json { { "id", json::fromQString(id) }, { "type", "group" },
        { "name", json::fromQString(name) }, { "members", std::move(members) } });
    return *this;
}

StateBuilder &StateBuilder::message(
    const QString &chatId, const QString &senderId, const QString &text)
{
    return message(chatId, senderId, QStringLiteral("text"), text, false);
}

StateBuilder &StateBuilder::message(const QString &chatId, const QString &senderId,
    const QString &contentType, const QString &content, bool recalled)
{
    Json &entry = chat(chatId);
    // Post-increment over one counter for every chat: the first message anywhere is stamped
    // kFirstMessage, the second 60 s later even when it is in another chat.
    const QString createdAt = kFirstMessage.addSecs(60 * m_messages++).toString(Qt::ISODate);
    Json message { { "sender_id", json::fromQString(senderId) },
        { "content_type", json::fromQString(contentType) },
        { "content", json::fromQString(content) }, { "created_at", json::fromQString(createdAt) } };
    if (contentType != QLatin1String("text"))
        message["media_url"] = "/uploads/test/" + std::to_string(m_messages) + ".jpg";
    if (recalled)
        message["is_recalled"] = true;
    entry["messages"].push_back(std::move(message));
    return *this;
}

StateBuilder &StateBuilder::unread(const QString &chatId, const QString &userId, int count)
{
    // chat() throws first when the chat id is unknown; otherwise the first member entry with this
    // user id takes the count.
    for (Json &entry : chat(chatId)["members"]) {
        if (json::toQString(entry.at("user_id")) == userId) {
            entry["unread"] = count;
            return *this;
        }
    }
    throw std::logic_error("not a member of the chat: " + userId.toStdString());
}

StateBuilder &StateBuilder::role(const QString &userId, const QString &role)
{
    for (Json &entry : m_seed["users"]) {
        if (json::toQString(entry.at("id")) == userId) {
            entry["role"] = json::fromQString(role);
            return *this;
        }
    }
    throw std::logic_error("no such user: " + userId.toStdString());
}

StateBuilder &StateBuilder::botChat(
    const QString &id, const QString &userId, const QString &botUserId)
{
    Json bot = member(botUserId);
    // The bot flag sits on the bot's member entry in this chat, not on its account.
    bot["is_bot"] = true;
    m_seed["chats"].push_back(Json { { "id", json::fromQString(id) }, { "type", "private" },
        { "members", Json::array({ member(userId), std::move(bot) }) } });
    return *this;
}

DevState StateBuilder::build() const
{
    // The builder is left as it was, so each call yields a fresh, independent state from the same
    // seed.
    return DevState::fromSeed(m_seed);
}

Json &StateBuilder::chat(const QString &id)
{
    // Linear scan; if two chats share an id, the earlier one is edited.
    for (Json &entry : m_seed["chats"]) {
        if (json::toQString(entry.at("id")) == id)
            return entry;
    }
    throw std::logic_error("no such chat: " + id.toStdString());
}

StateBuilder &StateBuilder::moment(Json entry)
{
    // The entry goes in unchecked; the initial seed has no "moments" array, and this is the only
    // call that adds one.
    m_seed["moments"].push_back(std::move(entry));
    return *this;
}

} // namespace veyra::devserver
