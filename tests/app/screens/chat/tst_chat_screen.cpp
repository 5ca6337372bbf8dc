#include "../../providers/app_state_harness.h"
#include "chat_appearance/chat_appearance_store.h"
#include "devserver/state_builder.h"
#include "providers/app_state.h"
#include "screens/chat/chat_announcement_strip.h"
#include "screens/chat/chat_friend_banner.h"
#include "screens/chat/chat_history_model.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/composer.h"
#include "screens/chat/emoji_picker.h"
#include "screens/chat/message_bubble_delegate.h"
#include "screens/chat/voice_notes.h"
#include "screens/chat/voice_record_overlay.h"
#include "screens/root/app_stores.h"
#include "screens/root/media_image_access.h"
#include "scripted_chat_api.h"
#include "services/media_outbox.h"
#include "support/settle.h"
#include "support/suite.h"
#include "widgets/app_bar.h"
#include "widgets/empty_state.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/media_image_services.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace veyra;
using namespace std::chrono_literals;

namespace {

constexpr test::SeedAccount kAnn { "u1", "ann", "ann-pass" };
const QString kOwnId = QStringLiteral("u1");
const QString kChat = QStringLiteral("u1:u2");
const QString kGroup = QStringLiteral("g1");

// A message object as the server sends it; ids and times follow the number.
Json messageJson(int n, const QString &chatId = kChat, const QString &sender = QStringLiteral("u2"))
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
Json page(int first, int last, const QString &chatId = kChat)
{
    Json list = Json::array();
    for (int n = first; n <= last; ++n)
        list.push_back(messageJson(n, chatId));
    return list;
}

QString timeOf(int n)
{
    return QString::fromStdString(messageJson(n)["created_at"].get<std::string>());
}

QStringList ids(const ChatScreen &screen)
{
    QStringList list;
    for (const MessageModel &message : screen.messages())
        list << message.id;
    return list;
}

// Raises the event the channel would raise for the frame, read as the router reads it.
void raiseEvent(PushEventRouter &events, const WsEvent &event)
{
    if (const std::optional<PushEvent> decoded = decodePushEvent(event))
        Q_EMIT events.pushed(*decoded);
}
void raise(PushEventRouter &events, WsEventType type, Json data)
{
    raiseEvent(events, WsEvent(type, std::move(data)));
}
void raise(PushEventRouter &events, WsEventType type)
{
    raiseEvent(events, WsEvent(type));
}

} // namespace

class TestChatScreen : public test::AppStateTestBase
{
    Q_OBJECT

    std::shared_ptr<test::ScriptedChatApi> m_api;
    std::unique_ptr<ChatBackdropStore> m_backdrops;
    std::unique_ptr<QTemporaryDir> m_backdropFolder;
    std::unique_ptr<MediaOutbox> m_outbox;
    MediaImageServices m_media;
    QStringList m_marks;
    QStringList m_evicted;

    ScreenContext context()
    {
        ScreenContext context;
        putStoreInContext(context, *m_state);
        putMediaInContext(context);
        m_media = *context.media;
        m_media.evict = [this](const QString &url) { m_evicted << url; };
        context.media = &m_media;
        context.clock = &install().clock;
        context.preferences = &install().prefs();
        context.settings.backdrops = m_backdrops.get();
        context.outbox = [this] { return m_outbox.get(); };
        context.system = SystemServices::system(install().clock);
        return context;
    }

    ChatScreenServices services(bool scripted = true)
    {
        ChatScreenServices services = ChatScreenServices::of(context());
        if (scripted)
            services.api = m_api;
        services.markRead = [this](const QString &chatId) { m_marks << chatId; };
        return services;
    }

    std::unique_ptr<ChatScreen> open(const QString &chatId, bool scripted = true)
    {
        auto screen = std::make_unique<ChatScreen>(
            context(), ChatScreenArgs { chatId, QStringLiteral("Bob"), {} }, services(scripted));
        // Watches the history model through every page, push and send the case goes through.
        new QAbstractItemModelTester(
            screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"))->model(),
            QAbstractItemModelTester::FailureReportingMode::QtTest, screen.get());
        screen->resize(400, 600);
        screen->show();
        return screen;
    }

    std::shared_ptr<test::ScriptedCall> call(const QString &what, int index)
    {
        if (!test::waitUntil([&] { return m_api->of(what).size() > index; }))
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

private Q_SLOTS:
    void init()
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
        m_fixture = std::make_unique<test::DevServerFixture>(builder.build());
        m_install = std::make_unique<test::Install>();
        install().storeSignIn(kAnn);
        test::await(newState().initialize());
        QVERIFY(m_state->account().currentUser());
        // The cases raise the push events themselves; the real channel's own (a reconnect when
        // it comes up) would ask for pages at moments no case chose.
        m_state->events().detach();
        m_api = std::make_shared<test::ScriptedChatApi>();
        m_backdropFolder = std::make_unique<QTemporaryDir>();
        m_backdrops = std::make_unique<ChatBackdropStore>(
            install().prefs(), m_backdropFolder->path(), install().clock);
        m_outbox = std::make_unique<MediaOutbox>(m_state->api(), install().clock);
        m_marks.clear();
        m_evicted.clear();
    }
    void cleanup()
    {
        // Calls a case left unanswered end now, so no request waits past its case.
        for (const auto &call : m_api->calls) {
            if (!call->response && !call->transportFailure)
                call->fail();
        }
        QCoreApplication::sendPostedEvents();
        QVERIFY(m_fixture->settle());
        m_outbox.reset();
        m_backdrops.reset();
        m_api.reset();
        stopFixture();
    }

    // Against the local server: the newest page first, then older pages as the list is scrolled
    // up, each message once; the chat is marked read on opening.
    void pagesFromTheLocalServer()
    {
        auto screen = open(kChat, false);
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->messages().size(), 50);
        QVERIFY(screen->hasMore());
        QTRY_COMPARE(m_marks, QStringList { kChat });
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        list->scrollToTop();
        QTRY_COMPARE(screen->messages().size(), 60);
        QTRY_VERIFY(!screen->hasMore());
        const QStringList loaded = ids(*screen);
        QCOMPARE(QSet<QString>(loaded.begin(), loaded.end()).size(), 60);
        QCOMPARE(screen->history().rowCount(), 60);
        QCOMPARE(screen->title(), QStringLiteral("Bob"));
    }

    void olderPagesOneAtATime()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(51, 100));
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->messages().first().id, QStringLiteral("m100"));
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        Q_EMIT list->moreRequested();
        Q_EMIT list->moreRequested();
        auto older = call("history", 1);
        QVERIFY(older);
        QCOMPARE(older->before.value_or(QString()), timeOf(51));
        QTest::qWait(0);
        QCOMPARE(m_api->of("history").size(), 2);
        // The page overlaps what is loaded; each message stays once.
        older->answer(200, page(10, 55));
        QTRY_COMPARE(screen->messages().size(), 91);
        QVERIFY(!screen->hasMore());
        QCOMPARE(screen->messages().last().id, QStringLiteral("m10"));
    }

    void shortFirstPageEndsPaging()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(1, 49));
        QTRY_VERIFY(!screen->isLoading());
        QVERIFY(!screen->hasMore());
    }

    void failedFirstPageOffersRetry_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer at all
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray();
        QTest::newRow("no answer") << 0 << QByteArray();
        QTest::newRow("a 200 that is not JSON") << 200 << QByteArray("<html>portal</html>");
        QTest::newRow("a 200 that is no page") << 200 << QByteArray(R"({"detail":"x"})");
    }

    void failedFirstPageOffersRetry()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        auto screen = open(kChat);
        if (status == 0) {
            call("history", 0)->fail();
        } else {
            ApiResponse answer;
            answer.statusCode = status;
            if (status == 200)
                answer.body = body;
            call("history", 0)->answer(answer);
        }
        auto *error = screen->findChild<EmptyState *>(QStringLiteral("chatLoadError"));
        QVERIFY(error);
        QTRY_VERIFY(error->isVisible());
        QVERIFY(screen->isLoading());
        Q_EMIT error->actionTriggered();
        call("history", 1)->answer(200, page(1, 3));
        QTRY_VERIFY(!screen->isLoading());
        QVERIFY(!error->isVisible());
        QCOMPARE(ids(*screen), (QStringList { "m3", "m2", "m1" }));
    }

    void switchDropsTheLatePage()
    {
        auto screen = open(kChat);
        auto first = call("history", 0);
        screen->showChat(ChatScreenArgs { kGroup, QStringLiteral("Team"), {} });
        QCOMPARE(screen->title(), QStringLiteral("Team"));
        auto second = call("history", 1);
        QCOMPARE(second->chatId, kGroup);
        first->answer(200, page(1, 5));
        QTest::qWait(0);
        QVERIFY(screen->isLoading());
        QVERIFY(screen->messages().isEmpty());
        second->answer(200, page(7, 8, kGroup));
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(ids(*screen), (QStringList { "m8", "m7" }));
        QTRY_VERIFY(m_marks.contains(kGroup));
    }

    // An older page that fails leaves a retry in the loader row's place; it asks again when
    // pressed, when the row comes back into view, and when the newest page next comes in well.
    void failedOlderPageIsAskedAgain()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(51, 100));
        QTRY_VERIFY(!screen->isLoading());
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        auto *retry = list->findChild<QPushButton *>(QStringLiteral("listLoaderRetry"));
        QVERIFY(retry);
        QTRY_VERIFY(list->isVisible());
        QVERIFY(test::settle()); // the scroll to the newest end comes first
        const auto olderCalls = [&] {
            QList<std::shared_ptr<test::ScriptedCall>> older;
            for (const auto &made : m_api->of("history")) {
                if (made->before)
                    older << made;
            }
            return older;
        };
        list->scrollToTop();
        QVERIFY(test::waitUntil([&] { return olderCalls().size() == 1; }));
        olderCalls().at(0)->answer(500, Json());
        QTRY_VERIFY(retry->isVisible());
        QVERIFY(list->hasFailed());

        // Pressed.
        retry->click();
        QVERIFY(test::waitUntil([&] { return olderCalls().size() == 2; }));
        QVERIFY(!retry->isVisible());
        olderCalls().at(1)->fail();
        QTRY_VERIFY(retry->isVisible());

        // Out of view and back.
        list->scrollToBottom();
        QTest::qWait(0);
        QCOMPARE(olderCalls().size(), 2);
        list->scrollToTop();
        QVERIFY(test::waitUntil([&] { return olderCalls().size() == 3; }));
        olderCalls().at(2)->answer(500, Json());
        QTRY_VERIFY(retry->isVisible());

        // The newest page comes in again on the return to the foreground.
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::paused);
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        std::shared_ptr<test::ScriptedCall> sync;
        QVERIFY(test::waitUntil([&] {
            for (const auto &made : m_api->of("history")) {
                if (!made->before && made != m_api->of("history").first())
                    sync = made;
            }
            return sync != nullptr;
        }));
        sync->answer(200, page(51, 100));
        QVERIFY(test::waitUntil([&] { return olderCalls().size() == 4; }));
        QCOMPARE(olderCalls().at(3)->before.value_or(QString()), timeOf(51));
        olderCalls().at(3)->answer(200, page(20, 50));
        QTRY_COMPARE(screen->messages().size(), 81);
        QVERIFY(!retry->isVisible());
    }

    // Back from the chat's information page the list starts again from the newest page; an
    // older page still on its way then belongs to the list that went, and a newest page that
    // fails offers its retry in the emptied list.
    void reloadSupersedesThePageInFlight()
    {
        QWidget window;
        window.resize(400, 600);
        auto *navigator = new Navigator(&window);
        navigator->resize(400, 600);
        NoticeHost notices(&window, install().clock);
        window.show();
        const auto first = navigator->push(new QWidget);
        auto *screen = new ChatScreen(
            context(), ChatScreenArgs { kChat, QStringLiteral("Bob"), {} }, services());
        const auto chat = navigator->push(screen);
        call("history", 0)->answer(200, page(51, 100));
        QTRY_VERIFY(!screen->isLoading());
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        QTRY_VERIFY(list->isVisible());
        QVERIFY(test::settle()); // the scroll to the newest end comes first
        list->scrollToTop();
        auto older = call("history", 1);
        QVERIFY(older && older->before);

        screen->findChild<QToolButton *>(QStringLiteral("chatMoreAction"))->click();
        QTRY_COMPARE(navigator->pages().size(), 3);
        navigator->pop();
        auto newest = call("history", 2);
        QVERIFY(newest);
        QVERIFY(!newest->before);
        QVERIFY(screen->messages().isEmpty());
        older->answer(200, page(1, 50));
        QTest::qWait(0);
        QVERIFY(screen->messages().isEmpty());
        newest->fail();
        auto *retry = list->findChild<QPushButton *>(QStringLiteral("listLoaderRetry"));
        QTRY_VERIFY(retry->isVisible());
        retry->click();
        auto again = call("history", 3);
        QVERIFY(again && !again->before);
        again->answer(200, page(51, 100));
        QTRY_COMPARE(screen->messages().size(), 50);
        QCOMPARE(screen->messages().first().id, QStringLiteral("m100"));
        QCOMPARE(screen->messages().last().id, QStringLiteral("m51"));
    }

    void chatSwitchStartsClean()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(1, 3));
        QTRY_VERIFY(!screen->isLoading());
        screen->startSelecting(QStringLiteral("m2"));
        screen->showChat(ChatScreenArgs { kGroup, QStringLiteral("Team"), {} });
        QVERIFY(!screen->isSelecting());
        QVERIFY(screen->selectedIds().isEmpty());
        auto *composer = screen->findChild<QWidget *>(QStringLiteral("chatComposer"));
        QVERIFY(composer->isVisible());
    }

    void reconnectInsertsOnlyWhatIsNew()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(1, 50));
        QTRY_VERIFY(!screen->isLoading());
        raise(m_state->events(), WsEventType::reconnected);
        auto sync = call("history", 1);
        QVERIFY(!sync->before);
        sync->answer(200, page(49, 52));
        QTRY_COMPARE(screen->messages().size(), 52);
        QCOMPARE(ids(*screen).mid(0, 3), (QStringList { "m52", "m51", "m50" }));
        QVERIFY(screen->hasMore());
        // Paging goes on from where it was.
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        Q_EMIT list->moreRequested();
        // The real push channel may reconnect meanwhile and ask for the newest page again.
        std::shared_ptr<test::ScriptedCall> older;
        QVERIFY(test::waitUntil([&] {
            for (const auto &made : m_api->of("history")) {
                if (made->before)
                    older = made;
            }
            return older != nullptr;
        }));
        QCOMPARE(older->before.value_or(QString()), timeOf(1));
        older->answer(200, Json::array());
    }

    // A chat left open while messages keep coming holds a window of the newest; the ones let go
    // come back as older pages from where the window starts.
    void historyStaysBoundedAtTheNewestEnd()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(1, 50));
        QTRY_VERIFY(!screen->isLoading());
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        Q_EMIT list->moreRequested();
        auto early = call("history", 1);
        QVERIFY(early && early->before);

        constexpr int kLast = 400;
        for (int n = 51; n <= kLast; ++n)
            raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(n) } });
        const int kept = int(screen->messages().size());
        QVERIFY2(kept >= ChatScreen::kKeptAtNewestEnd
                && kept <= ChatScreen::kKeptAtNewestEnd + ChatScreen::kPageSize,
            qPrintable(QString::number(kept)));
        QCOMPARE(screen->messages().first().id, QStringLiteral("m400"));
        QVERIFY(screen->hasMore());
        // The page asked for before the cut would land behind a gap: it brings nothing.
        early->answer(200, Json::array({ messageJson(0) }));
        QTest::qWait(0);
        QCOMPARE(screen->messages().size(), kept);
        QVERIFY(screen->hasMore());

        const int oldestKept = kLast - kept + 1;
        Q_EMIT list->moreRequested();
        std::shared_ptr<test::ScriptedCall> older;
        QVERIFY(test::waitUntil([&] {
            for (const auto &made : m_api->of("history")) {
                if (made->before == timeOf(oldestKept) && !made->response)
                    older = made;
            }
            return older != nullptr;
        }));
        older->answer(200, page(oldestKept - 50, oldestKept - 1));
        QTRY_COMPARE(screen->messages().size(), kept + 50);
        QCOMPARE(screen->messages().last().id, QStringLiteral("m%1").arg(oldestKept - 50));
    }

    // While messages are being chosen the window stays whole: none of them may go.
    void selectionKeepsWhatIsChosen()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(1, 50));
        QTRY_VERIFY(!screen->isLoading());
        screen->startSelecting(QStringLiteral("m1"));
        for (int n = 51; n <= 400; ++n)
            raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(n) } });
        QCOMPARE(screen->messages().size(), 400);
        QVERIFY(screen->history().contains(QStringLiteral("m1")));
        screen->setSelecting(false);
        raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(401) } });
        QCOMPARE(screen->messages().size(), ChatScreen::kKeptAtNewestEnd);
    }

    void liveEvents()
    {
        auto screen = open(kChat);
        Json image = messageJson(3);
        image["content_type"] = "image";
        image["media_url"] = "/veyra/media/a.jpg";
        image["media_thumbnail_url"] = "/veyra/media/a_t.jpg";
        Json own = messageJson(2, kChat, kOwnId);
        call("history", 0)->answer(200, Json::array({ messageJson(1), own, image }));
        QTRY_VERIFY(!screen->isLoading());
        QTRY_COMPARE(m_marks.size(), 1); // on opening
        auto &events = m_state->events();

        // Another chat's message is not shown here.
        raise(events, WsEventType::newMessage, { { "message", messageJson(9, kGroup) } });
        QCOMPARE(screen->messages().size(), 3);
        // Own message echoed: once, no read mark.
        raise(events, WsEventType::newMessage, { { "message", own } });
        raise(events, WsEventType::newMessage, { { "message", messageJson(4, kChat, kOwnId) } });
        QCOMPARE(screen->messages().size(), 4);
        QCOMPARE(m_marks.size(), 1);
        // A message from the other side: shown and marked read.
        raise(events, WsEventType::newMessage, { { "message", messageJson(5) } });
        QCOMPARE(screen->messages().first().id, QStringLiteral("m5"));
        QCOMPARE(m_marks.size(), 2);
        // A message that is not an object is dropped.
        raise(events, WsEventType::newMessage, { { "message", "m6" } });
        QCOMPARE(screen->messages().size(), 5);

        // Recall of the picture: a recall mark, and its media leave the cache.
        raise(events, WsEventType::recalled,
            { { "chat_id", kChat.toStdString() }, { "message_id", "m3" } });
        const MessageModel *recalled = screen->history().find(QStringLiteral("m3"));
        QVERIFY(recalled && recalled->isRecalled);
        QVERIFY(!recalled->mediaUrl);
        QCOMPARE(recalled->contentType, QStringLiteral("image"));
        QCOMPARE(m_evicted, (QStringList { "/veyra/media/a.jpg", "/veyra/media/a_t.jpg" }));
        raise(events, WsEventType::recalled,
            { { "chat_id", kChat.toStdString() }, { "message_id", "nope" } });

        // A read receipt marks every own message read, and only those.
        raise(events, WsEventType::readReceipt, { { "chat_id", kChat.toStdString() } });
        for (const MessageModel &message : screen->messages())
            QCOMPARE(message.isRead, message.senderId == kOwnId);

        // Group information: the name at once; an empty announcement clears it; no key keeps it.
        raise(events, WsEventType::groupInfoUpdated,
            { { "chat_id", kChat.toStdString() }, { "name", "Renamed" },
                { "announcement", "hello all" } });
        QCOMPARE(screen->title(), QStringLiteral("Renamed"));
        QCOMPARE(screen->announcement().value_or(QString()), QStringLiteral("hello all"));
        raise(events, WsEventType::groupInfoUpdated,
            { { "chat_id", kChat.toStdString() }, { "name", "" } });
        QCOMPARE(screen->announcement().value_or(QString()), QStringLiteral("hello all"));
        QCOMPARE(screen->title(), QStringLiteral("Renamed"));
        raise(events, WsEventType::groupInfoUpdated,
            { { "chat_id", kChat.toStdString() }, { "announcement", "" } });
        QVERIFY(!screen->announcement());
        // Each update loads the chat information again.
        QTRY_COMPARE(m_api->of("info").size(), 4);
        for (const auto &info : m_api->of("info"))
            info->answer(404, Json());
    }

    void removalPopsToTheFirstPage()
    {
        QWidget window;
        window.resize(400, 600);
        auto *navigator = new Navigator(&window);
        navigator->resize(400, 600);
        NoticeHost notices(&window, install().clock);
        window.show();
        const auto first = navigator->push(new QWidget);
        auto *screen = new ChatScreen(
            context(), ChatScreenArgs { kGroup, QStringLiteral("Team"), {} }, services());
        const auto chat = navigator->push(screen);
        const auto info = navigator->push(new QWidget);
        QTRY_COMPARE(navigator->pages().size(), 3);
        QTRY_VERIFY(m_marks.contains(kGroup)); // subscribed after the first frame
        const Json removed { { "chat_id", kGroup.toStdString() } };
        raise(m_state->events(), WsEventType::chatRemoved, removed);
        raise(m_state->events(), WsEventType::chatRemoved, removed);
        QTRY_COMPARE(navigator->pages().size(), 1);
        QCOMPARE(notices.noticeText(), QStringLiteral("你已被移出该群聊"));
    }

    // The foreground rule: a message from others while in the background gets no mark; the
    // return to the foreground reloads the newest page and marks the chat read.
    void backgroundAndReturn()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(1, 2));
        QTRY_COMPARE(m_marks.size(), 1);
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::paused);
        raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(3) } });
        QCOMPARE(screen->messages().size(), 3);
        QCOMPARE(m_marks.size(), 1);
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        QCOMPARE(m_marks.size(), 2);
        call("history", 1)->answer(200, page(1, 4));
        QTRY_COMPARE(screen->messages().size(), 4);
    }

    // Messages sent while the push channel was down come with the sync after the reconnect and
    // are marked read when the chat is in the foreground, but not in the background.
    void reconnectMarksTheChatReadInTheForeground()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(1, 2));
        QTRY_COMPARE(m_marks.size(), 1);
        raise(m_state->events(), WsEventType::reconnected);
        QCOMPARE(m_marks.size(), 2);
        call("history", 1)->answer(200, page(1, 7));
        QTRY_COMPARE(screen->messages().size(), 7);
        install().clock.advance(std::chrono::milliseconds(1300));
        QCOMPARE(m_marks, QStringList(3, kChat));
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::paused);
        raise(m_state->events(), WsEventType::reconnected);
        call("history", 2)->answer(200, page(1, 8));
        QTRY_COMPARE(screen->messages().size(), 8);
        install().clock.advance(std::chrono::milliseconds(1300));
        QCOMPARE(m_marks.size(), 3);
    }

    // The stored draft comes back in three steps whatever order the answers come in: the text
    // at once, the reply once the first page is in, the mentions once the members are known.
    void draftRestoreOrder_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::newRow("page first") << QStringList { "history", "info", "members" };
        QTest::newRow("members first") << QStringList { "info", "members", "history" };
        QTest::newRow("between") << QStringList { "info", "history", "members" };
    }
    void draftRestoreOrder()
    {
        QFETCH(QStringList, order);
        storeDraft(kGroup,
            DraftSnapshot { QStringLiteral("half a thought"), QStringLiteral("m7"),
                { QStringLiteral("u2"), QStringLiteral("u9") }, 1 });
        auto screen = open(kGroup);
        auto *input = screen->findChild<QPlainTextEdit *>(QStringLiteral("chatInput"));
        QCOMPARE(input->toPlainText(), QStringLiteral("half a thought"));
        QCOMPARE(input->textCursor().position(), input->toPlainText().size());
        QVERIFY(!screen->replyTarget());
        QVERIFY(screen->mentionIds().isEmpty());
        const Json members = Json::array({ Json { { "user_id", "u1" }, { "nickname", "Ann" } },
            Json { { "user_id", "u2" }, { "alias", "" } } });
        for (const QString &what : order) {
            if (what == QStringLiteral("history"))
                call("history", 0)->answer(200, page(6, 8, kGroup));
            else if (what == QStringLiteral("info"))
                call("info", 0)->answer(200, Json { { "type", "group" }, { "name", "Team" } });
            else
                call("members", 0)->answer(200, members);
            QTest::qWait(0);
            const bool pageIn = order.indexOf(QStringLiteral("history")) <= order.indexOf(what);
            const bool membersIn = order.indexOf(QStringLiteral("members")) <= order.indexOf(what);
            QTRY_COMPARE(bool(screen->replyTarget()), pageIn);
            QTRY_COMPARE(screen->mentionIds().isEmpty(), !membersIn);
        }
        QCOMPARE(screen->replyTarget()->id, QStringLiteral("m7"));
        QCOMPARE(screen->mentionIds(), QSet<QString> { QStringLiteral("u2") });
        QCOMPARE(screen->memberNames().value(QStringLiteral("u2")), QString());
        // The member who left is dropped from the stored draft after the delay.
        install().clock.advance(DraftStore::kDebounce);
        QCOMPARE(storedDraft(kGroup)->mentionIds, QStringList { "u2" });
    }

    void draftReplyOlderThanTheFirstPageIsDropped()
    {
        storeDraft(kChat, DraftSnapshot { QString(), QStringLiteral("m1"), {}, 1 });
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(60, 60));
        QTRY_VERIFY(!screen->isLoading());
        QVERIFY(!screen->replyTarget());
        install().clock.advance(DraftStore::kDebounce);
        QVERIFY(!storedDraft(kChat)); // nothing left worth keeping
    }

    void draftStoredWhenLeaving()
    {
        auto screen = open(kChat);
        auto *input = screen->findChild<QPlainTextEdit *>(QStringLiteral("chatInput"));
        QTest::keyClicks(input, QStringLiteral("see you"));
        QVERIFY(!storedDraft(kChat));
        // Going to the background stores it at once.
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::paused);
        QCOMPARE(storedDraft(kChat)->text, QStringLiteral("see you"));
        QTest::keyClicks(input, QStringLiteral(" soon"));
        // A switch stores the old chat's draft under its own id and empties the input.
        screen->showChat(ChatScreenArgs { kGroup, QStringLiteral("Team"), {} });
        QCOMPARE(storedDraft(kChat)->text, QStringLiteral("see you soon"));
        QVERIFY(input->toPlainText().isEmpty());
        QVERIFY(!storedDraft(kGroup));
        QTest::keyClicks(input, QStringLiteral("hi team"));
        screen.reset();
        QCOMPARE(storedDraft(kGroup)->text, QStringLiteral("hi team"));
    }

    void noDraftWhileRecording()
    {
        auto screen = open(kChat);
        auto *input = screen->findChild<QPlainTextEdit *>(QStringLiteral("chatInput"));
        QTest::keyClicks(input, QStringLiteral("a"));
        screen->setRecording(true);
        QTest::keyClicks(input, QStringLiteral("b"));
        install().clock.advance(1s);
        QVERIFY(!storedDraft(kChat));
    }

    void peerUserId_data()
    {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QString>("peer"); // empty: none
        QTest::newRow("own first") << QStringLiteral("u1:u2") << QStringLiteral("u2");
        QTest::newRow("own second") << QStringLiteral("u7:u1") << QStringLiteral("u7");
        QTest::newRow("group") << QStringLiteral("g1") << QString();
        QTest::newRow("three parts") << QStringLiteral("a:b:c") << QString();
    }
    void peerUserId()
    {
        QFETCH(QString, chatId);
        QFETCH(QString, peer);
        auto screen = open(chatId);
        QCOMPARE(screen->_getPeerUserId().value_or(QString()), peer);
    }

    // The screen's subscriptions end with it: an event after it closed reaches nobody.
    void closedScreenHearsNothing()
    {
        auto screen = open(kChat);
        auto first = call("history", 0);
        QTRY_COMPARE(m_marks.size(), 1);
        screen.reset();
        first->answer(200, page(1, 2));
        raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(3) } });
        raise(m_state->events(), WsEventType::reconnected);
        QTest::qWait(0);
        QCOMPARE(m_api->of("history").size(), 1);
        QCOMPARE(m_marks.size(), 1);
    }

    // ---- Bars, banner and strip ----

    void nonFriendBanner_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("shown");
        QTest::newRow("not a friend") << R"({"id":"u2","is_friend":false})" << true;
        QTest::newRow("a friend") << R"({"id":"u2","is_friend":true})" << false;
        QTest::newRow("no flag") << R"({"id":"u2"})" << false;
        QTest::newRow("flag not a bool") << R"({"id":"u2","is_friend":0})" << false;
    }
    void nonFriendBanner()
    {
        QFETCH(QString, peer);
        QFETCH(bool, shown);
        auto screen = open(kChat);
        call("history", 0)->answer(200, Json::array());
        call("info", 0)->answer(
            200, Json { { "type", "private" }, { "peer", Json::parse(peer.toStdString()) } });
        auto *banner = screen->findChild<ChatFriendBanner *>(QStringLiteral("chatFriendBanner"));
        QVERIFY(banner);
        QTRY_COMPARE(banner->isVisible(), shown);
    }

    void announcementFoldsAndUnfolds()
    {
        auto screen = open(kGroup);
        call("history", 0)->answer(200, Json::array());
        QString text;
        for (int i = 1; i <= 8; ++i)
            text += QStringLiteral("line %1\n").arg(i);
        call("info", 0)->answer(
            200, Json { { "type", "group" }, { "announcement", text.toStdString() } });
        auto *strip
            = screen->findChild<ChatAnnouncementStrip *>(QStringLiteral("chatAnnouncement"));
        QVERIFY(strip);
        QTRY_VERIFY(strip->isVisible());
        QCOMPARE(strip->shownLines().size(), ChatAnnouncementStrip::kFoldedLines);
        QTest::mouseClick(strip, Qt::LeftButton);
        QVERIFY(screen->isAnnouncementExpanded());
        QCOMPARE(strip->shownLines().size(), 8);
        QTest::mouseClick(strip, Qt::LeftButton);
        QVERIFY(!screen->isAnnouncementExpanded());
    }

    void fullscreenHidesTheBarsAndEscapeLeavesIt()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, Json::array());
        auto *bar = screen->findChild<AppBar *>(QStringLiteral("chatAppBar"));
        auto *input = screen->findChild<QPlainTextEdit *>(QStringLiteral("chatInput"));
        auto *enter = screen->findChild<QToolButton *>(QStringLiteral("chatFullscreenAction"));
        QVERIFY(bar && input && enter);
        enter->click();
        QVERIFY(screen->isFullscreen());
        QVERIFY(!bar->isVisible());
        QVERIFY(!input->isVisible());
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("chatFullscreenBar"))->isVisible());
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("chatExitFullscreen"))->isVisible());
        QTest::keyClick(screen.get(), Qt::Key_Escape);
        QVERIFY(!screen->isFullscreen());
        QVERIFY(bar->isVisible());
        QVERIFY(input->isVisible());

        // Multi-select mode stays through Escape, with its own bar in place of the app bar.
        screen->setSelecting(true);
        QTest::keyClick(screen.get(), Qt::Key_Escape);
        QVERIFY(screen->isSelecting());
        QVERIFY(!bar->isVisible());
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("chatSelectionBar"))->isVisible());
        QTest::mouseClick(
            screen->findChild<QWidget *>(QStringLiteral("chatSelectionClose")), Qt::LeftButton);
        QVERIFY(!screen->isSelecting());
    }

    // Full screen and multi-select take the whole composer area away, reply bar, open panel and
    // typing line included, and nothing inside brings a part of it back until the mode ends.
    void composerAreaHiddenInFullscreenAndMultiSelect_data()
    {
        QTest::addColumn<bool>("fullscreen");
        QTest::newRow("full screen") << true;
        QTest::newRow("multi-select") << false;
    }
    void composerAreaHiddenInFullscreenAndMultiSelect()
    {
        QFETCH(bool, fullscreen);
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(1, 3));
        QTRY_VERIFY(!screen->isLoading());
        screen->startReply(screen->messages().first());
        screen->composer().togglePanel(Composer::Panel::Emoji);
        const QStringList parts { "replyBar", "chatComposer", "chatVoiceToggle", "chatEmojiToggle",
            "chatPlusToggle", "chatInput", "emojiPicker" };
        const auto shown = [&] {
            QStringList visible;
            for (const QString &name : parts) {
                if (screen->findChild<QWidget *>(name)->isVisible())
                    visible << name;
            }
            return visible;
        };
        QCOMPARE(shown(), parts);
        if (fullscreen)
            screen->setFullscreen(true);
        else
            screen->startSelecting(QStringLiteral("m2"));
        QCOMPARE(shown(), QStringList());
        // The composer redrawing its row brings nothing back.
        screen->composer().togglePanel(Composer::Panel::Plus);
        screen->composer().togglePanel(Composer::Panel::Emoji);
        QCOMPARE(shown(), QStringList());
        // Someone typing is not shown either.
        auto *typing = screen->findChild<QWidget *>(QStringLiteral("chatTyping"));
        raise(m_state->events(), WsEventType::typing,
            Json {
                { "chat_id", kChat.toStdString() }, { "user_id", "u2" }, { "nickname", "Bob" } });
        QVERIFY(test::waitUntil(
            [&] { return !m_state->conversations().getTypingUsers(kChat).isEmpty(); }));
        QVERIFY(!typing->isVisible());

        if (fullscreen)
            screen->setFullscreen(false);
        else
            screen->setSelecting(false);
        QCOMPARE(shown(), parts);
        QVERIFY(typing->isVisible());
    }

    // In multi-select a press anywhere on a message, its picture, file or link included,
    // chooses it or lets it go; nothing opens.
    void multiSelectPressesOnlyToggle()
    {
        auto screen = open(kChat);
        Json picture = messageJson(1);
        picture["content_type"] = "image";
        picture["media_url"] = "/veyra/media/a.jpg";
        Json file = messageJson(2);
        file["content_type"] = "file";
        file["content"] = "a.pdf";
        file["media_url"] = "/veyra/media/a.pdf";
        Json link = messageJson(3);
        link["content"] = "https://a.example/x";
        call("history", 0)->answer(200, Json::array({ picture, file, link }));
        QTRY_VERIFY(!screen->isLoading());
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        QTRY_VERIFY(list->isVisible());
        QStringList opened;
        connect(screen.get(), &ChatScreen::mediaOpened, screen.get(),
            [&](const QString &id) { opened << id; });
        connect(screen.get(), &ChatScreen::fileOpened, screen.get(),
            [&](const QString &id) { opened << id; });
        // Where the parts lie in their rows as a reader sees them, pressed again while choosing.
        QList<QPair<QString, QPoint>> presses;
        auto *delegate = qobject_cast<MessageBubbleDelegate *>(list->delegate());
        for (const char *id : { "m1", "m2", "m3" }) {
            const QModelIndex index = screen->history().index(screen->history().rowOfMessage(id));
            const QRect row = list->visualRect(index);
            const RowGeometry &laid = delegate->geometry(index, row.width(), list);
            QVERIFY(!laid.parts.isEmpty());
            presses.append({ id, laid.parts.last().rect.center() });
        }
        screen->startSelecting(QStringLiteral("m9"));
        screen->toggleSelected(QStringLiteral("m9"));
        const auto press = [&](const QString &id, QPoint inRow) {
            const QRect row
                = list->visualRect(screen->history().index(screen->history().rowOfMessage(id)));
            inRow.setY(std::min(inRow.y(), row.height() - 1));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.topLeft() + inRow);
        };
        for (const auto &[id, point] : presses) {
            press(id, point);
            QVERIFY2(screen->selectedIds().contains(id), qPrintable(id));
        }
        QCOMPARE(opened, QStringList());
        for (const auto &[id, point] : presses)
            press(id, point);
        QVERIFY(screen->selectedIds().isEmpty());
        QCOMPARE(opened, QStringList());
    }

    // While a voice note is recorded the overlay floats centred 96 above the bottom edge, and
    // the talk button, 42 high, says what a release would do.
    void recordingOverlayAndTalkButton()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(1, 3));
        QTRY_VERIFY(!screen->isLoading());
        QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("chatRecordingSlot")));
        screen->composer().toggleVoiceMode();
        QAbstractButton *talk = screen->composer().talkButton();
        QTRY_VERIFY(talk->isVisible());
        QCOMPARE(talk->height(), 42);
        QCOMPARE(talk->text(), QStringLiteral("按住 说话"));
        const QList<std::pair<VoiceSlideAction, QString>> states {
            { VoiceSlideAction::none, QStringLiteral("松开发送") },
            { VoiceSlideAction::cancelUp, QStringLiteral("松开取消") },
            { VoiceSlideAction::cancelLeft, QStringLiteral("松开取消") },
            { VoiceSlideAction::toText, QStringLiteral("松手转文字") },
        };
        VoiceRecordOverlay *overlay = screen->voice().overlay();
        for (const auto &[action, text] : states) {
            screen->voice().showRecordingState(QList<double>(24, 0.5), 3, action);
            QCOMPARE(talk->text(), text);
            QVERIFY(overlay->isVisible());
            QCOMPARE(overlay->geometry().bottom() + 1, screen->height() - 96);
            QCOMPARE(overlay->geometry().center().x(), screen->rect().center().x());
        }
        screen->voice().hideRecordingState();
        QVERIFY(!overlay->isVisible());
        QCOMPARE(talk->text(), QStringLiteral("按住 说话"));
    }

    void muteFlipsOnlyOnSuccess()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, Json::array());
        auto *mute = screen->findChild<QToolButton *>(QStringLiteral("chatMuteAction"));
        QVERIFY(mute);
        mute->click();
        call("mute", 0)->answer(500, Json());
        QVERIFY(m_fixture->settle());
        QVERIFY(!screen->isMuted());
        mute->click();
        call("mute", 1)->answer(200, Json::object());
        QTRY_VERIFY(screen->isMuted());
        QCOMPARE(mute->toolTip(), QStringLiteral("取消免打扰"));
    }
    // Pictures on their way out show as rows below the newest message, this chat's only and a
    // failed one included; a sent one gives its place to the server's message, and the outbox lets
    // it go once the list holds that message, whether it came with the sent event or a page.
    void outboxItemsShownUntilTheirMessageArrives()
    {
        QTemporaryDir folder;
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(200, 100, 50));
        const QString picture = folder.filePath(QStringLiteral("cat.png"));
        QVERIFY(image.save(picture, "png"));
        const auto pendingRows = [](const ChatScreen &screen) {
            QList<std::shared_ptr<OutgoingMedia>> rows;
            for (int row = 0; row < screen.history().rowCount(); ++row) {
                if (auto item = screen.history().pendingAt(row))
                    rows.append(item);
            }
            return rows;
        };

        // Sent while no screen showed the chat: it stays in the outbox until a page holds it.
        QList<SentMedia> sent;
        // The outbox reports a send only after it has removed the temporary file, which may come
        // after this case has ended: the listener goes with the list it fills.
        QObject listener;
        connect(m_outbox.get(), &MediaOutbox::onSent, &listener,
            [&](const SentMedia &done) { sent.append(done); });
        const auto early = m_outbox->enqueue(kChat, picture, false);
        QTRY_COMPARE(sent.size(), 1);
        QVERIFY(m_outbox->items().contains(early));

        auto screen = open(kChat);
        Json first = page(1, 3);
        first.push_back(sent.first().message.toJson());
        call("history", 0)->answer(200, first);
        QTRY_VERIFY(!screen->isLoading());
        QVERIFY(m_outbox->items().isEmpty());
        QCOMPARE(screen->history().rowCount(), 4);

        const auto failed
            = m_outbox->enqueue(kChat, folder.filePath(QStringLiteral("gone.png")), false);
        const auto elsewhere = m_outbox->enqueue(kGroup, picture, false);
        QTRY_COMPARE(phaseName(failed->phase), QStringLiteral("OutgoingMediaPhase.failed"));
        const auto going = m_outbox->enqueue(kChat, picture, false);
        QCOMPARE(pendingRows(*screen), (QList<std::shared_ptr<OutgoingMedia>> { failed, going }));
        QCOMPARE(screen->history().rowCount(), 6);

        QTRY_COMPARE(phaseName(going->phase), QStringLiteral("OutgoingMediaPhase.sent"));
        QVERIFY(going->messageId);
        QTRY_COMPARE(screen->messages().first().id, *going->messageId);
        QCOMPARE(screen->messages().first().contentType, QStringLiteral("image"));
        QVERIFY(!m_outbox->items().contains(going));
        QCOMPARE(pendingRows(*screen), QList<std::shared_ptr<OutgoingMedia>> { failed });
        QCOMPARE(screen->history().rowCount(), 6);
        QTRY_COMPARE(phaseName(elsewhere->phase), QStringLiteral("OutgoingMediaPhase.sent"));
        QVERIFY(m_outbox->items().contains(elsewhere));
        QVERIFY(!screen->history().contains(*elsewhere->messageId));
    }
};

VEYRA_TEST_MAIN(TestChatScreen)
#include "tst_chat_screen.moc"
