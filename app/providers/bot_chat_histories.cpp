/*
 * Reads the text messages of the account's bot conversations, sharing one read among callers that
 * ask at the same time. read snapshots the conversation list into a View and joins the running
 * Flight when that flight may answer for the snapshot and renewal. Otherwise it starts a detached
 * flight and makes it m_flight; each caller waits on its flight's SharedWait and receives the same
 * Read. fly walks the snapshot, reuses held messages whose Mark is unchanged and fetches the rest.
 * It writes into m_held only while it is still the newest flight and no forget came since it
 * started.
 */
#include "providers/bot_chat_histories.h"

#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "services/api_service.h"
#include "utils/err.h"
#include "utils/shared_wait.h"

#include <QSet>

#include <stdexcept>

namespace veyra {

bool BotChatSources::live() const
{
    // Both store parts must still exist; their QPointers read null once they are destroyed.
    return account && conversations;
}

// A read that callers wait for together; its waiters resume when it ends, also when the holder
// went away meanwhile (they find a failure).
struct BotChatHistories::Flight : SharedWait
{
    Renewal renewal = Renewal::KeepHeld;
    // The snapshot and renewal the read started from; joiners are compared against them.
    View view;
    // The forget count when the read started.
    quint64 forgets = 0;
    std::shared_ptr<const Read> found;
};

BotChatHistories::~BotChatHistories() = default;

bool BotChatHistories::isRead(const ConversationModel &conversation)
{
    return conversation.isBot || (conversation.lastMessage && conversation.lastMessage->isBot);
}

BotChatHistories::View BotChatHistories::viewOf(const BotChatSources &sources)
{
    View view;
    // With no signed-in user the owner stays none.
    if (const std::optional<UserModel> &user = sources.account->currentUser())
        view.owner = user->id;
    for (const ConversationModel &conversation : sources.conversations->list()) {
        if (!isRead(conversation))
            continue;
        Listed listed { conversation.chatId, conversation.title, {} };
        if (conversation.lastMessage) {
            // A change in the last id, its recall flag or the last time makes held messages stale
            // for this chat.
            listed.mark.lastId = conversation.lastMessage->id;
            listed.mark.lastRecalled = conversation.lastMessage->isRecalled;
        }
        listed.mark.lastTime = conversation.lastTime;
        view.chats.append(std::move(listed));
    }
    return view;
}

void BotChatHistories::forget(const std::optional<QString> &chatId)
{
    // Bumped even when nothing was held, so a read already under way stops holding its answers.
    ++m_forgets;
    if (chatId)
        m_held.remove(*chatId);
    else
        m_held.clear();
}

bool BotChatHistories::answersFor(const Flight &flight, const View &view, Renewal renewal) const
{
    // A joiner needs the same snapshot and no forget since the start. A KeepHeld caller may join
    // any such flight, an AskAll caller only an AskAll one, e.g. an AskAll caller arriving during
    // a KeepHeld flight starts its own read.
    return flight.view == view && flight.forgets == m_forgets
        && (renewal == Renewal::KeepHeld || flight.renewal == Renewal::AskAll);
}

bool BotChatHistories::holdsFrom(const Flight &flight) const
{
    return m_flight.get() == &flight && m_forgets == flight.forgets;
}

QCoro::Task<std::shared_ptr<const BotChatHistories::Read>> BotChatHistories::read(
    BotChatSources sources, Renewal renewal)
{
    // Thrown before anything starts, so the caller's task fails at once.
    if (!sources.live())
        throw std::runtime_error("the application store is gone");
    View view = viewOf(sources);
    std::shared_ptr<Flight> flight = m_flight;
    if (!flight || !answersFor(*flight, view, renewal)) {
        flight = std::make_shared<Flight>();
        flight->renewal = renewal;
        flight->view = std::move(view);
        flight->forgets = m_forgets;
        m_flight = flight;
        startDetached(fly(flight, std::move(sources)), QStringLiteral("BotChatHistories.read"));
    }
    SharedWait::Awaiter awaiter { flight };
    co_await awaiter;
    // A copy: the flight's answer is every waiter's.
    co_return std::shared_ptr<const Read>(flight->found);
}

QCoro::Task<> BotChatHistories::fly(std::shared_ptr<Flight> flight, BotChatSources sources)
{
    QPointer self(this);
    auto found = std::make_shared<Read>();
    try {
        // Started as the newest read: what another account read is not held for this one.
        if (flight->view.owner != m_owner) {
            m_held.clear();
            m_owner = flight->view.owner;
        }
        for (const Listed &listed : flight->view.chats) {
            Chat chat;
            chat.chatId = listed.chatId;
            chat.title = listed.title;
            const auto held = m_held.constFind(listed.chatId);
            // Held messages are reused only under KeepHeld and with a matching mark; reused chats
            // report status 200.
            if (flight->renewal == Renewal::KeepHeld && held != m_held.constEnd()
                && held->mark == listed.mark) {
                chat.status = 200;
                chat.messages = held->messages;
                found->chats.append(std::move(chat));
                continue;
            }
            const ApiResponse response
                = co_await sources.api->getHistory(listed.chatId, kHistoryLimit);
            // After each await the holder or the store may be gone; throwing ends the read with a
            // failure, keeping the chats gathered so far.
            if (!self || !sources.live())
                throw std::runtime_error("the application store is gone");
            chat.status = response.statusCode;
            if (response.isSuccess() && response.data && response.data->is_array()) {
                QList<MessageModel> texts;
                for (const Json &element : *response.data) {
                    MessageModel message = MessageModel::fromJson(element);
                    // Only text messages are kept, both in the answer and in what is held.
                    if (message.contentType == QLatin1String("text"))
                        texts.append(std::move(message));
                }
                if (holdsFrom(*flight))
                    m_held.insert(listed.chatId, Held { listed.mark, texts });
                chat.messages = std::move(texts);
            } else if (holdsFrom(*flight)) {
                m_held.remove(listed.chatId);
            }
            found->chats.append(std::move(chat));
        }
        // Held entries for chats no longer listed as bot chats are dropped.
        if (holdsFrom(*flight)) {
            QSet<QString> listed;
            for (const Listed &chat : flight->view.chats)
                listed.insert(chat.chatId);
            m_held.removeIf([&listed](const std::pair<const QString &, Held &> &entry) {
                return !listed.contains(entry.first);
            });
        }
    } catch (...) {
        found->failure = std::current_exception();
    }
    // The answer is set before finish so resuming waiters find it; m_flight is cleared only if no
    // newer read replaced it and the holder still exists.
    flight->found = std::move(found);
    if (self && m_flight == flight)
        m_flight.reset();
    flight->finish();
}

} // namespace veyra
