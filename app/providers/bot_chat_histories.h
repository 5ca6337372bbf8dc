#pragma once

#include "models/conversation_model.h"
#include "models/message_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace veyra {

class AccountState;
class ApiService;
class ConversationStore;
class PushEventRouter;

// What a read of the bot conversations takes from the application store: its account and
// conversations, its REST client, which lives as long as they do, and the push events that tell
// of recalls (none where nobody follows them).
struct BotChatSources
{
    QPointer<AccountState> account;
    QPointer<ConversationStore> conversations;
    ApiService *api = nullptr;
    QPointer<PushEventRouter> events;

    bool live() const;
};

// The text messages among the newest 100 of each of the account's bot conversations: all that the
// message center and its unread counts read. A bot's texts may be megabytes, and every move
// between screens changes the conversation list, so what was read is held, decoded, and asked for
// again only when the conversation it came from shows a change (another last message, its recall,
// another last time) or when it was forgotten (a recall pushed, a reconnect, a send from the
// message center). A read that several callers want at once is one read: a caller joins the one
// under way when that one started from the list as the caller sees it and may answer for it; else
// a read of its own starts, and only the newest read's answers are held.
//
// Owned by something that outlives every read it starts; a read outlives the holder only to end
// with a failure.
class BotChatHistories : public QObject
{
    Q_OBJECT

public:
    // One bot conversation as a read found it, in the order of the conversation list.
    struct Chat
    {
        QString chatId;
        QString title;
        int status = 0;
        // None when the answer was refused or held no list.
        std::optional<QList<MessageModel>> messages;
    };
    struct Read
    {
        QList<Chat> chats;
        // A transport failure or a message that could not be decoded ends the read: nothing after
        // it was asked for.
        std::exception_ptr failure;
    };
    enum class Renewal
    {
        KeepHeld, // what is held and unchanged is taken as it is
        AskAll, // every conversation is asked for again
    };

    using QObject::QObject;
    ~BotChatHistories() override;

    static constexpr int kHistoryLimit = 100;

    // Whether the conversation is one the message center reads: a bot chat, or one whose last
    // message comes from a bot.
    static bool isRead(const ConversationModel &conversation);

    QCoro::Task<std::shared_ptr<const Read>> read(BotChatSources sources, Renewal renewal);
    // The next read asks for the chat again; with no chat id, for every chat.
    void forget(const std::optional<QString> &chatId);

private:
    struct Flight;
    // What a conversation shows of its newest messages: held messages stay good while it is the
    // same.
    struct Mark
    {
        std::optional<QString> lastId;
        bool lastRecalled = false;
        std::optional<QString> lastTime;
        bool operator==(const Mark &) const = default;
    };
    // A bot conversation of the list as a read starts from it.
    struct Listed
    {
        QString chatId;
        QString title;
        Mark mark;
        bool operator==(const Listed &) const = default;
    };
    // The list as a read starts from it, and the account it belongs to.
    struct View
    {
        std::optional<QString> owner;
        QList<Listed> chats;
        bool operator==(const View &) const = default;
    };
    struct Held
    {
        Mark mark;
        QList<MessageModel> messages;
    };

    static View viewOf(const BotChatSources &sources);
    // Whether a caller that sees the list as `view` may take the read's answers.
    bool answersFor(const Flight &flight, const View &view, Renewal renewal) const;
    QCoro::Task<> fly(std::shared_ptr<Flight> flight, BotChatSources sources);
    // Whether the read's answers may be held: no newer read started and nothing was forgotten
    // since it started.
    bool holdsFrom(const Flight &flight) const;

    QHash<QString, Held> m_held;
    // The account the held messages belong to.
    std::optional<QString> m_owner;
    // Counts every forget, so a read that was under way while one came holds nothing.
    quint64 m_forgets = 0;
    // The newest read, while it runs.
    std::shared_ptr<Flight> m_flight;
};

} // namespace veyra
