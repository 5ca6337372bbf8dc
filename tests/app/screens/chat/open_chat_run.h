#pragma once

#include "../../providers/app_state_harness.h"
#include "../test_context.h"
#include "chat_appearance/chat_appearance_store.h"
#include "devserver/state_builder.h"
#include "providers/app_state.h"
#include "providers/draft_store.h"
#include "screens/chat/open/chat_history_window.h"
#include "screens/chat/open/open_chat.h"
#include "scripted_chat_api.h"
#include "services/message_outbox.h"
#include "services/push_event.h"
#include "support/settle.h"
#include "widgets/media_image_services.h"

#include <QDateTime>
#include <QTemporaryDir>

namespace veyra::test {

// The chats and users the open-chat cases run on: Ann (u1) with Bob (u2) in a private chat of
// 60 messages, and a group of the three.
inline constexpr SeedAccount kChatUser { "u1", "ann", "ann-pass" };
inline const QString kOwnId = QStringLiteral("u1");
inline const QString kChat = QStringLiteral("u1:u2");
inline const QString kGroup = QStringLiteral("g1");

// A message object as the server sends it; ids and times follow the number.
inline Json messageJson(
    int n, const QString &chatId = kChat, const QString &sender = QStringLiteral("u2"))
{
    return Json { { "id", QStringLiteral("m%1").arg(n).toStdString() },
        { "chat_id", chatId.toStdString() }, { "sender_id", sender.toStdString() },
        { "content", QStringLiteral("text %1").arg(n).toStdString() }, { "content_type", "text" },
        { "created_at",
            QDateTime(QDate(2026, 3, 1), QTime(8, 0))
                .addSecs(60 * n)
                .toString(Qt::ISODate)
                .toStdString() } };
}

// Messages first..last, oldest first.
inline Json page(int first, int last, const QString &chatId = kChat)
{
    Json list = Json::array();
    for (int n = first; n <= last; ++n)
        list.push_back(messageJson(n, chatId));
    return list;
}

inline QString timeOf(int n)
{
    return QString::fromStdString(messageJson(n)["created_at"].get<std::string>());
}

inline QStringList ids(const OpenChat &chat)
{
    QStringList list;
    for (const MessageModel &message : chat.messages())
        list << message.id;
    return list;
}

// Raises the event the channel would raise for the frame, read as the router reads it.
inline void raiseEvent(PushEventRouter &events, const WsEvent &event)
{
    if (const std::optional<PushEvent> decoded = decodePushEvent(event))
        Q_EMIT events.pushed(*decoded);
}
inline void raise(PushEventRouter &events, WsEventType type, Json data)
{
    raiseEvent(events, WsEvent(type, std::move(data)));
}
inline void raise(PushEventRouter &events, WsEventType type)
{
    raiseEvent(events, WsEvent(type));
}

// What a chat page gets on the signed-in store: the media whose evictions land in `evicted`, the
// virtual clock, the install's preferences, the chat backgrounds and the outbox.
// The context points at `groups`.
inline ScreenContext chatPageContext(TestContext &groups, AppState &state, Install &install,
    MediaImageServices &media, QStringList &evicted, ChatBackdropStore *backdrops,
    MessageOutbox *outbox)
{
    groups.useStore(state);
    groups.useProgramMedia();
    media = *groups.media.images;
    media.evict = [&evicted](const QString &url) { evicted << url; };
    groups.media.images = &media;
    groups.program.clock = &install.clock;
    groups.program.preferences = &install.prefs();
    groups.program.backdrops = backdrops;
    groups.store.outbox = [outbox] { return outbox; };
    groups.system = programSystemServices(install.clock);
    return groups.context();
}

// A signed-in store against the local server, the chat's server calls answered by the case, and
// the read marks and evicted media the chat asked for.
class OpenChatRun : public AppStateTestBase
{
protected:
    TestContext m_groups;
    std::shared_ptr<ScriptedChatApi> m_api;
    std::unique_ptr<ChatBackdropStore> m_backdrops;
    std::unique_ptr<QTemporaryDir> m_backdropFolder;
    std::unique_ptr<MessageOutbox> m_outbox;
    MediaImageServices m_media;
    QStringList m_marks;
    QStringList m_evicted;

    ScreenContext context()
    {
        return chatPageContext(
            m_groups, *m_state, install(), m_media, m_evicted, m_backdrops.get(), m_outbox.get());
    }

    OpenChatServices services(bool scripted = true)
    {
        OpenChatServices services = OpenChatServices::of(context());
        if (scripted)
            services.api = m_api;
        services.markRead = [this](const QString &chatId) { m_marks << chatId; };
        return services;
    }

    // How the server has the chat: messages 1 to `newest`, `own` among them the user's (read by
    // the other side once `ownRead`), `recalled` recalled.
    struct ServerHistory
    {
        int newest = 0;
        int own = 0;
        bool ownRead = false;
        int recalled = 0;
    };

    // Answers the history calls from the `from`th on as the server would, until the chat asks
    // for no more once the first came. Answers how many it answered.
    int serveHistory(qsizetype from, const ServerHistory &server)
    {
        const QDateTime first = QDateTime::fromString(timeOf(0), Qt::ISODate);
        const auto asks = [&](qsizetype at) { return m_api->of("history").size() > at; };
        if (!test::waitUntil([&] { return asks(from); }))
            return 0;
        int served = 0;
        for (qsizetype at = from; asks(at); ++at) {
            const std::shared_ptr<test::ScriptedCall> asked = m_api->of("history").at(at);
            const int last = asked->before
                ? int(first.secsTo(QDateTime::fromString(*asked->before, Qt::ISODate)) / 60) - 1
                : server.newest;
            Json answer = Json::array();
            for (int n = std::max(1, last - ChatHistoryWindow::kPageSize + 1); n <= last; ++n) {
                Json message = n == server.own ? messageJson(n, kChat, kOwnId) : messageJson(n);
                if (n == server.own && server.ownRead)
                    message["is_read"] = true;
                if (n == server.recalled)
                    message["is_recalled"] = true;
                answer.push_back(std::move(message));
            }
            asked->answer(200, answer);
            ++served;
            if (!test::settle())
                break;
        }
        return served;
    }

    std::shared_ptr<ScriptedCall> call(const QString &what, int index)
    {
        if (!waitUntil([&] { return m_api->of(what).size() > index; }))
            return nullptr;
        return m_api->of(what).at(index);
    }

    // The draft stored now for the chat.
    std::optional<DraftSnapshot> storedDraft(const QString &chatId)
    {
        return DraftStore::load(install().prefs(), kOwnId, chatId);
    }
    void storeDraft(const QString &chatId, DraftSnapshot snapshot)
    {
        DraftStore drafts(install().clock, install().prefs());
        drafts.flushSnapshot(kOwnId, chatId, snapshot);
    }

    // Signs Ann in against a fresh local server.
    bool startRun()
    {
        devserver::StateBuilder builder;
        builder.user("u1", "ann", "ann-pass", "Ann")
            .user("u2", "bob", "bob-pass", "Bob")
            .user("u3", "cat", "cat-pass", "Cat")
            .friends("u1", "u2")
            .privateChat(kChat, "u1", "u2")
            .group(kGroup, "Team", { "u1", "u2", "u3" });
        for (int i = 1; i <= 60; ++i)
            builder.message(kChat, i % 2 ? "u2" : "u1", QStringLiteral("hello %1").arg(i));
        m_fixture = std::make_unique<DevServerFixture>(builder.build());
        m_install = std::make_unique<Install>();
        install().storeSignIn(kChatUser);
        await(newState().initialize());
        if (!m_state->account().currentUser())
            return false;
        // The cases raise the push events themselves; the real channel's own (a reconnect when
        // it comes up) would ask for pages at moments no case chose.
        m_state->events().detach();
        m_api = std::make_shared<ScriptedChatApi>();
        m_backdropFolder = std::make_unique<QTemporaryDir>();
        m_backdrops = std::make_unique<ChatBackdropStore>(
            install().prefs(), m_backdropFolder->path(), install().clock);
        m_outbox = std::make_unique<MessageOutbox>(m_state->api(), install().clock);
        m_marks.clear();
        m_evicted.clear();
        return true;
    }
    bool stopRun()
    {
        // Calls a case left unanswered end now, so no request waits past its case.
        for (const auto &call : m_api->calls) {
            if (!call->response && !call->transportFailure)
                call->fail();
        }
        QCoreApplication::sendPostedEvents();
        const bool settled = m_fixture->settle();
        m_outbox.reset();
        m_backdrops.reset();
        m_api.reset();
        stopFixture();
        return settled;
    }
};

} // namespace veyra::test
