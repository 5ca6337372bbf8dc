#pragma once

#include "devserver/exchange.h"
#include "devserver/state.h"

#include <QString>
#include <QStringList>

namespace veyra::devserver {

// A small state written in a few lines, for tests that need a couple of accounts and chats rather
// than the demo seed. It writes the seed format and loads it as a seed file is loaded, so what it
// builds is checked the same way:
//
//     DevState state = StateBuilder()
//                          .user("u1", "alice", "alice-pass")
//                          .user("u2", "bob", "bob-pass")
//                          .privateChat("p1", "u1", "u2")
//                          .message("p1", "u2", "hi")
//                          .build();
//
// Messages are a minute apart in the order given. A member has read everything in a chat unless
// unread() leaves the newest messages unread.
class StateBuilder
{
public:
    StateBuilder &user(const QString &id, const QString &loginId, const QString &password,
        const QString &nickname = {});
    // Friends on both sides.
    StateBuilder &friends(const QString &userA, const QString &userB);
    StateBuilder &privateChat(const QString &id, const QString &userA, const QString &userB);
    // The first member owns the group; it gets the next free group number.
    StateBuilder &group(const QString &id, const QString &name, const QStringList &memberIds);
    StateBuilder &message(const QString &chatId, const QString &senderId, const QString &text);
    // The member's newest `count` messages of the chat count as unread.
    StateBuilder &unread(const QString &chatId, const QString &userId, int count);

    // Message center: a user's role ("superadmin" makes an operator), a private chat with a bot
    // account (whose messages are a bot's), and a message of any type, recalled or not.
    StateBuilder &role(const QString &userId, const QString &role);
    StateBuilder &botChat(const QString &id, const QString &userId, const QString &botUserId);
    StateBuilder &message(const QString &chatId, const QString &senderId,
        const QString &contentType, const QString &content, bool recalled);

    // Moments: a post in the seed's form (MomentBook::loadSeed); each one added is newer.
    StateBuilder &moment(Json entry);

    // The seed written so far.
    const Json &seed() const { return m_seed; }
    // Throws std::runtime_error where the seed is not sound (an unknown member, a repeated id).
    DevState build() const;

private:
    // The chat entry with this id; throws std::logic_error when there is none.
    Json &chat(const QString &id);

    Json m_seed = Json { { "users", Json::array() }, { "friends", Json::array() },
        { "chats", Json::array() } };
    int m_messages = 0;
};

} // namespace veyra::devserver
