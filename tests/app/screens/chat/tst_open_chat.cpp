#include "../../services/ws_event_text.h"
#include "open_chat_run.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/chat/open/chat_history_window.h"
#include "services/api_service.h"
#include "support/suite.h"
#include "utils/debug_log.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTest>

using namespace veyra;
using namespace veyra::test;
using namespace std::chrono_literals;

// The open chat without its screen: the history in pages and its window, the chat's details, the
// push events, read marks, the draft and every kind of send.
class TestOpenChat : public OpenChatRun
{
    Q_OBJECT

    // What the composer shows: the text and caret the chat last put there.
    QString m_shownText;
    qsizetype m_shownCaret = -1;
    QStringList m_notices;

    std::unique_ptr<OpenChat> open(const QString &chatId, bool scripted = true)
    {
        auto chat = std::make_unique<OpenChat>(
            context(), OpenChatArgs { chatId, QStringLiteral("Bob"), {} }, services(scripted));
        // Watches the history model through every page, push and send the case goes through.
        new QAbstractItemModelTester(
            &chat->history(), QAbstractItemModelTester::FailureReportingMode::QtTest, chat.get());
        connect(chat.get(), &OpenChat::composerTextReplaced, this,
            [this](const QString &text, int caret) {
                m_shownText = text;
                m_shownCaret = caret;
            });
        // The screen forgets the media of recalled messages.
        connect(chat.get(), &OpenChat::mediaRecalled, this,
            [this](const QString &url) { evictCachedMedia(&m_media, url); });
        connect(chat.get(), &OpenChat::noticeRequested, this,
            [this](const QString &text) { m_notices << text; });
        chat->start();
        return chat;
    }

    // The user types on at the end of the composer's text.
    static void type(OpenChat &chat, const QString &more)
    {
        chat.composerEdited(chat.composerText() + more);
    }

    // The newest request the server saw to the path, or none.
    std::optional<devserver::DevRequest> lastRequest(const QString &path)
    {
        const QList<devserver::DevRequest> &requests = server().requests();
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->path == path)
                return *it;
        }
        return std::nullopt;
    }

    const MessageModel *newestOfType(const OpenChat &chat, const QString &type)
    {
        for (const MessageModel &message : chat.messages()) {
            if (message.contentType == type)
                return &message;
        }
        return nullptr;
    }

    QString textFile(const QTemporaryDir &folder)
    {
        const QString path = folder.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("meeting notes\n") != 14)
            return {};
        return path;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startRun());
        m_shownText.clear();
        m_shownCaret = -1;
        m_notices.clear();
    }
    void cleanup() { QVERIFY(stopRun()); }

    void olderPagesOneAtATime()
    {
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(51, 100));
        QTRY_VERIFY(!chat->isLoading());
        QCOMPARE(chat->messages().first().id, QStringLiteral("m100"));
        chat->loadOlder();
        chat->loadOlder();
        auto older = call("history", 1);
        QVERIFY(older);
        QCOMPARE(older->before.value_or(QString()), timeOf(51));
        QTest::qWait(0);
        QCOMPARE(m_api->of("history").size(), 2);
        // The page overlaps what is loaded; each message stays once.
        older->answer(200, page(10, 55));
        QTRY_COMPARE(chat->messages().size(), 91);
        QVERIFY(!chat->hasMore());
        QCOMPARE(chat->messages().last().id, QStringLiteral("m10"));
    }

    void shortFirstPageEndsPaging()
    {
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(1, 49));
        QTRY_VERIFY(!chat->isLoading());
        QVERIFY(!chat->hasMore());
    }

    void switchDropsTheLatePage()
    {
        auto chat = open(kChat);
        auto first = call("history", 0);
        chat->showChat(OpenChatArgs { kGroup, QStringLiteral("Team"), {} });
        QCOMPARE(chat->title(), QStringLiteral("Team"));
        auto second = call("history", 1);
        QCOMPARE(second->chatId, kGroup);
        first->answer(200, page(1, 5));
        QTest::qWait(0);
        QVERIFY(chat->isLoading());
        QVERIFY(chat->messages().isEmpty());
        second->answer(200, page(7, 8, kGroup));
        QTRY_VERIFY(!chat->isLoading());
        QCOMPARE(ids(*chat), (QStringList { "m8", "m7" }));
        QTRY_VERIFY(m_marks.contains(kGroup));
    }

    void reconnectInsertsOnlyWhatIsNew()
    {
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(1, 50));
        QTRY_VERIFY(!chat->isLoading());
        raise(m_state->events(), WsEventType::reconnected);
        auto sync = call("history", 1);
        QVERIFY(!sync->before);
        sync->answer(200, page(49, 52));
        QTRY_COMPARE(chat->messages().size(), 52);
        QCOMPARE(ids(*chat).mid(0, 3), (QStringList { "m52", "m51", "m50" }));
        QVERIFY(chat->hasMore());
        // Paging goes on from where it was.
        chat->loadOlder();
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

    // What the server says of the messages shown wins after a reconnect: a picture recalled while
    // the channel was down shows as recalled and leaves the cache, an own message read meanwhile
    // shows read.
    void reconnectShowsTheServersWordOnWhatIsShown()
    {
        auto chat = open(kChat);
        Json image = messageJson(1);
        image["content_type"] = "image";
        image["media_url"] = "/veyra/media/b.jpg";
        call("history", 0)->answer(200, Json::array({ image, messageJson(2, kChat, kOwnId) }));
        QTRY_VERIFY(!chat->isLoading());
        raise(m_state->events(), WsEventType::disconnected);
        raise(m_state->events(), WsEventType::reconnected);
        Json recalled = messageJson(1);
        recalled["is_recalled"] = true;
        Json read = messageJson(2, kChat, kOwnId);
        read["is_read"] = true;
        call("history", 1)->answer(200, Json::array({ recalled, read, messageJson(3) }));
        QTRY_COMPARE(chat->messages().size(), 3);
        const MessageModel *picture = chat->history().find(QStringLiteral("m1"));
        QVERIFY(picture && picture->isRecalled && !picture->mediaUrl);
        QCOMPARE(picture->contentType, QStringLiteral("image"));
        QCOMPARE(m_evicted, QStringList { "/veyra/media/b.jpg" });
        QVERIFY(chat->history().find(QStringLiteral("m2"))->isRead);
    }

    // A read receipt heard while the catch-up's pages are on their way is newer than they are: the
    // own message it marked read stays read though the page the server answered before says
    // otherwise.
    void aReceiptDuringTheCatchUpStaysRead()
    {
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(1, 2));
        QTRY_VERIFY(!chat->isLoading());
        raise(m_state->events(), WsEventType::disconnected);
        raise(m_state->events(), WsEventType::reconnected);
        const Json own = messageJson(3, kChat, kOwnId);
        raise(m_state->events(), WsEventType::newMessage, { { "message", own } });
        // The newest page holds the own message, unread, above 49 that came after it; the page
        // below reaches what the list held.
        Json newest = page(4, 52);
        newest.insert(newest.begin(), own);
        call("history", 1)->answer(200, newest);
        auto below = call("history", 2);
        QVERIFY(below);
        QCOMPARE(below->before.value_or(QString()), timeOf(3));
        raise(m_state->events(), WsEventType::readReceipt, { { "chat_id", kChat.toStdString() } });
        QVERIFY(chat->history().find(QStringLiteral("m3"))->isRead);
        below->answer(200, page(1, 2));
        QTRY_COMPARE(chat->messages().size(), 52);
        QVERIFY(chat->history().find(QStringLiteral("m3"))->isRead);
    }

    // While this device is locked the server pushes it nothing, a recall neither: after the
    // unlock the catch-up reads on down every page the chat shows, so a message recalled on the
    // second of them, with 55 newer ones below it, shows recalled.
    void aRecallDuringTheLockOnAnOlderShownPageShows()
    {
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(51, 100));
        QTRY_VERIFY(!chat->isLoading());
        chat->loadOlder();
        call("history", 1)->answer(200, page(1, 50));
        QTRY_COMPARE(chat->messages().size(), 100);
        QTRY_COMPARE(m_marks.size(), 1);

        raise(m_state->events(), WsEventType::deviceLocked, { { "reason", "lost" } });
        QVERIFY(m_state->devices().isLocked());
        raise(m_state->events(), WsEventType::deviceUnlocked);
        auto newest = call("history", 2);
        QVERIFY(newest);
        QVERIFY(!newest->before);
        newest->answer(200, page(51, 100));
        auto second = call("history", 3);
        QVERIFY(second);
        QCOMPARE(second->before.value_or(QString()), timeOf(51));
        Json older = page(1, 50);
        older[44]["is_recalled"] = true;
        second->answer(200, older);
        QTRY_VERIFY(chat->history().find(QStringLiteral("m45"))->isRecalled);
        QCOMPARE(chat->messages().size(), 100);
        QTest::qWait(0);
        QCOMPARE(m_api->of("history").size(), 4);
        // Caught up: the chat is marked read again.
        QTRY_COMPARE(m_marks.size(), 2);
    }

    // A chat scrolled far back before a gap: the catch-up reads down every message the chat shows
    // and no further, keeps them all, and paging goes on from the oldest of them.
    void aCatchUpReadsDownWhatIsShown()
    {
        auto chat = open(kChat);
        constexpr int kNewest = 400;
        constexpr int kShown = 300;
        constexpr int kPage = ChatHistoryWindow::kPageSize;
        call("history", 0)->answer(200, page(kNewest - kPage + 1, kNewest));
        QTRY_VERIFY(!chat->isLoading());
        for (int loaded = kPage; loaded < kShown; loaded += kPage) {
            chat->loadOlder();
            auto older = call("history", loaded / kPage);
            QVERIFY(older);
            older->answer(200, page(kNewest - loaded - kPage + 1, kNewest - loaded));
            QTRY_COMPARE(chat->messages().size(), loaded + kPage);
        }

        const int before = int(m_api->of("history").size());
        raise(m_state->events(), WsEventType::disconnected);
        raise(m_state->events(), WsEventType::reconnected);
        for (int read = 0; read < kShown; read += kPage) {
            auto sync = call("history", before + read / kPage);
            QVERIFY(sync);
            sync->answer(200, page(kNewest - read - kPage + 1, kNewest - read));
        }
        QVERIFY(test::settle());
        QCOMPARE(m_api->of("history").size(), before + kShown / kPage);
        QCOMPARE(chat->messages().size(), kShown);
        QCOMPARE(chat->messages().last().id, QStringLiteral("m%1").arg(kNewest - kShown + 1));
        QVERIFY(chat->hasMore());

        chat->loadOlder();
        auto older = call("history", before + kShown / kPage);
        QVERIFY(older);
        QCOMPARE(older->before.value_or(QString()), timeOf(kNewest - kShown + 1));
        older->answer(200, page(1, kNewest - kShown));
        QTRY_COMPARE(chat->messages().size(), kNewest);
    }

    // A cut longer than a page: the catch-up reads back page by page until a page reaches what
    // the list held, and on down to the oldest message it shows. A message pushed meanwhile
    // stands in the newest page already; it neither ends the catch-up nor stays below the
    // messages that came before it.
    void reconnectFillsAGapOfSeveralPages()
    {
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(1, 50));
        QTRY_VERIFY(!chat->isLoading());
        raise(m_state->events(), WsEventType::reconnected);
        raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(201) } });
        // The cursor each page is asked with (none: the newest end) and the page answered.
        const QList<std::pair<QString, Json>> pages {
            { QString(), page(152, 201) },
            { timeOf(152), page(102, 151) },
            { timeOf(102), page(52, 101) },
            { timeOf(52), page(2, 51) },
            { timeOf(2), page(1, 1) },
        };
        for (qsizetype i = 0; i < pages.size(); ++i) {
            auto sync = call("history", int(i) + 1);
            QVERIFY(sync);
            QCOMPARE(sync->before.value_or(QString()), pages[i].first);
            sync->answer(200, pages[i].second);
        }
        QTRY_COMPARE(chat->messages().size(), 201);
        QStringList expected;
        for (int n = 201; n >= 1; --n)
            expected << QStringLiteral("m%1").arg(n);
        QCOMPARE(ids(*chat), expected);
        QTest::qWait(0);
        QCOMPARE(m_api->of("history").size(), 6);
        QVERIFY(chat->hasMore());
    }

    // A gap the catch-up cannot close within its pages, or a server that answers the same page
    // again: the list starts again from the newest messages that came, and scrolling back asks
    // for the pages behind them.
    void reconnectGivesUpOnAnEndlessGap_data()
    {
        QTest::addColumn<bool>("samePage");
        QTest::addColumn<int>("asked");
        QTest::newRow("every page new") << false << ChatHistoryWindow::kCatchUpPages;
        QTest::newRow("the same page again") << true << 2;
    }
    void reconnectGivesUpOnAnEndlessGap()
    {
        QFETCH(bool, samePage);
        QFETCH(int, asked);
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(1, 50));
        QTRY_VERIFY(!chat->isLoading());
        raise(m_state->events(), WsEventType::reconnected);
        constexpr int kNewest = 10000;
        for (int i = 0; i < asked; ++i) {
            auto sync = call("history", i + 1);
            QVERIFY(sync);
            const int last = samePage ? kNewest : kNewest - 50 * i;
            sync->answer(200, page(last - 49, last));
        }
        QTRY_COMPARE(chat->messages().first().id, QStringLiteral("m%1").arg(kNewest));
        QTest::qWait(0);
        QCOMPARE(m_api->of("history").size(), asked + 1);
        QVERIFY(!chat->history().contains(QStringLiteral("m50")));
        QVERIFY(chat->messages().size()
            <= ChatHistoryWindow::kKeptAtNewestEnd + ChatHistoryWindow::kPageSize);
        QVERIFY(chat->hasMore());
        const QString oldest = chat->messages().last().id;
        for (qsizetype i = 1; i < chat->messages().size(); ++i)
            QCOMPARE(chat->messages()[i].id,
                QStringLiteral("m%1").arg(chat->messages()[i - 1].id.mid(1).toInt() - 1));

        chat->loadOlder();
        auto older = call("history", asked + 1);
        QVERIFY(older);
        QCOMPARE(older->before.value_or(QString()), timeOf(oldest.mid(1).toInt()));
        older->answer(200, Json::array());
    }

    // A chat left open while messages keep coming holds a window of the newest; the ones let go
    // come back as older pages from where the window starts.
    void historyStaysBoundedAtTheNewestEnd()
    {
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(1, 50));
        QTRY_VERIFY(!chat->isLoading());
        chat->loadOlder();
        auto early = call("history", 1);
        QVERIFY(early && early->before);

        constexpr int kLast = 400;
        for (int n = 51; n <= kLast; ++n)
            raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(n) } });
        const int kept = int(chat->messages().size());
        QVERIFY2(kept >= ChatHistoryWindow::kKeptAtNewestEnd
                && kept <= ChatHistoryWindow::kKeptAtNewestEnd + ChatHistoryWindow::kPageSize,
            qPrintable(QString::number(kept)));
        QCOMPARE(chat->messages().first().id, QStringLiteral("m400"));
        QVERIFY(chat->hasMore());
        // The page asked for before the cut would land behind a gap: it brings nothing.
        early->answer(200, Json::array({ messageJson(0) }));
        QTest::qWait(0);
        QCOMPARE(chat->messages().size(), kept);
        QVERIFY(chat->hasMore());

        const int oldestKept = kLast - kept + 1;
        chat->loadOlder();
        std::shared_ptr<test::ScriptedCall> older;
        QVERIFY(test::waitUntil([&] {
            for (const auto &made : m_api->of("history")) {
                if (made->before == timeOf(oldestKept) && !made->response)
                    older = made;
            }
            return older != nullptr;
        }));
        older->answer(200, page(oldestKept - 50, oldestKept - 1));
        QTRY_COMPARE(chat->messages().size(), kept + 50);
        QCOMPARE(chat->messages().last().id, QStringLiteral("m%1").arg(oldestKept - 50));
    }

    // While messages are being chosen the window stays whole: none of them may go.
    void selectionKeepsWhatIsChosen()
    {
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(1, 50));
        QTRY_VERIFY(!chat->isLoading());
        chat->startSelecting(QStringLiteral("m1"));
        for (int n = 51; n <= 400; ++n)
            raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(n) } });
        QCOMPARE(chat->messages().size(), 400);
        QVERIFY(chat->history().contains(QStringLiteral("m1")));
        chat->setSelecting(false);
        raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(401) } });
        QCOMPARE(chat->messages().size(), ChatHistoryWindow::kKeptAtNewestEnd);
    }

    void liveEvents()
    {
        auto chat = open(kChat);
        Json image = messageJson(3);
        image["content_type"] = "image";
        image["media_url"] = "/veyra/media/a.jpg";
        image["media_thumbnail_url"] = "/veyra/media/a_t.jpg";
        Json own = messageJson(2, kChat, kOwnId);
        call("history", 0)->answer(200, Json::array({ messageJson(1), own, image }));
        QTRY_VERIFY(!chat->isLoading());
        QTRY_COMPARE(m_marks.size(), 1); // on opening
        auto &events = m_state->events();

        // Another chat's message is not shown here.
        raise(events, WsEventType::newMessage, { { "message", messageJson(9, kGroup) } });
        QCOMPARE(chat->messages().size(), 3);
        // Own message echoed: once, no read mark.
        raise(events, WsEventType::newMessage, { { "message", own } });
        raise(events, WsEventType::newMessage, { { "message", messageJson(4, kChat, kOwnId) } });
        QCOMPARE(chat->messages().size(), 4);
        QCOMPARE(m_marks.size(), 1);
        // A message from the other side: shown and marked read.
        raise(events, WsEventType::newMessage, { { "message", messageJson(5) } });
        QCOMPARE(chat->messages().first().id, QStringLiteral("m5"));
        QCOMPARE(m_marks.size(), 2);
        // A message that is not an object is dropped.
        raise(events, WsEventType::newMessage, { { "message", "m6" } });
        QCOMPARE(chat->messages().size(), 5);

        // Recall of the picture: a recall mark, and its media leave the cache.
        raise(events, WsEventType::recalled,
            { { "chat_id", kChat.toStdString() }, { "message_id", "m3" } });
        const MessageModel *recalled = chat->history().find(QStringLiteral("m3"));
        QVERIFY(recalled && recalled->isRecalled);
        QVERIFY(!recalled->mediaUrl);
        QCOMPARE(recalled->contentType, QStringLiteral("image"));
        QCOMPARE(m_evicted, (QStringList { "/veyra/media/a.jpg", "/veyra/media/a_t.jpg" }));
        raise(events, WsEventType::recalled,
            { { "chat_id", kChat.toStdString() }, { "message_id", "nope" } });

        // A read receipt marks every own message read, and only those.
        raise(events, WsEventType::readReceipt, { { "chat_id", kChat.toStdString() } });
        for (const MessageModel &message : chat->messages())
            QCOMPARE(message.isRead, message.senderId == kOwnId);

        // Group information: the name at once; an empty announcement clears it; no key keeps it.
        raise(events, WsEventType::groupInfoUpdated,
            { { "chat_id", kChat.toStdString() }, { "name", "Renamed" },
                { "announcement", "hello all" } });
        QCOMPARE(chat->title(), QStringLiteral("Renamed"));
        QCOMPARE(chat->announcement().value_or(QString()), QStringLiteral("hello all"));
        raise(events, WsEventType::groupInfoUpdated,
            { { "chat_id", kChat.toStdString() }, { "name", "" } });
        QCOMPARE(chat->announcement().value_or(QString()), QStringLiteral("hello all"));
        QCOMPARE(chat->title(), QStringLiteral("Renamed"));
        raise(events, WsEventType::groupInfoUpdated,
            { { "chat_id", kChat.toStdString() }, { "announcement", "" } });
        QVERIFY(!chat->announcement());
        // Each update loads the chat information again.
        QTRY_COMPARE(m_api->of("info").size(), 4);
        for (const auto &info : m_api->of("info"))
            info->answer(404, Json());
    }

    // A push far over the usual frame size of a server, of characters of several bytes (a file
    // named with 200,000 CJK characters, which a server may not bound), reaches the open chat
    // over the connection it came on, without a reconnect.
    void aLargePushReachesTheOpenChat()
    {
        m_state->events().attach(m_state->ws());
        QTRY_COMPARE(server().sockets(kOwnId).size(), 1);
        QStringList raised;
        QObject listening;
        connect(&m_state->ws(), &WebSocketService::eventRaised, &listening,
            [&raised](const WsEvent &event) {
                if (event.type() != WsEventType::newMessage
                    && event.type() != WsEventType::connected
                    && event.type() != WsEventType::reconnected)
                    raised << nameOf(event.type());
            });
        auto chat = open(kChat, false);
        QTRY_VERIFY(!chat->isLoading());

        Json message = messageJson(100);
        message["content_type"] = "file";
        message["media_url"] = "/veyra/media/f.bin";
        message["content"] = QString(200000, QChar(0x6587)).toStdString();
        Json frame { { "type", "new_message" }, { "message", message } };
        // Where a server of 512 KiB frames would split it: inside a character.
        const auto splitByte = [&frame] {
            return quint8(frame.dump(-1, ' ', false, Json::error_handler_t::replace)[512 * 1024]);
        };
        while ((splitByte() & 0xC0) != 0x80)
            frame["message"]["id"] = frame["message"]["id"].get<std::string>() + "x";
        const QString id = QString::fromStdString(frame["message"]["id"].get<std::string>());
        server().push(kOwnId, frame);

        QTRY_VERIFY_WITH_TIMEOUT(chat->history().find(id), 30000);
        QCOMPARE(raised, QStringList());
        QCOMPARE(server().sockets(kOwnId).size(), 1);
    }

    // The foreground rule: a message from others while in the background gets no mark; the
    // return to the foreground reloads the newest page and marks the chat read.
    void backgroundAndReturn()
    {
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(1, 2));
        QTRY_COMPARE(m_marks.size(), 1);
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::paused);
        raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(3) } });
        QCOMPARE(chat->messages().size(), 3);
        QCOMPARE(m_marks.size(), 1);
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::resumed);
        QCOMPARE(m_marks.size(), 2);
        call("history", 1)->answer(200, page(1, 4));
        QTRY_COMPARE(chat->messages().size(), 4);
    }

    // Messages sent while the push channel was down come with the sync after the reconnect, below
    // one pushed while it runs, and the chat is marked read once they show (a mark covers the
    // whole chat on the server), in the foreground only.
    void reconnectMarksTheChatReadOnceTheMissedShow()
    {
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(1, 2));
        QTRY_COMPARE(m_marks.size(), 1);
        raise(m_state->events(), WsEventType::disconnected);
        raise(m_state->events(), WsEventType::reconnected);
        raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(8) } });
        QCOMPARE(chat->messages().first().id, QStringLiteral("m8"));
        install().clock.advance(std::chrono::milliseconds(1300));
        QCOMPARE(m_marks.size(), 1);
        call("history", 1)->answer(200, page(1, 7));
        QTRY_COMPARE(chat->messages().size(), 8);
        QCOMPARE(ids(*chat), (QStringList { "m8", "m7", "m6", "m5", "m4", "m3", "m2", "m1" }));
        QCOMPARE(m_marks.size(), 2);
        install().clock.advance(std::chrono::milliseconds(1300));
        QCOMPARE(m_marks, QStringList(3, kChat));

        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::paused);
        raise(m_state->events(), WsEventType::reconnected);
        call("history", 2)->answer(200, page(1, 9));
        QTRY_COMPARE(chat->messages().size(), 9);
        install().clock.advance(std::chrono::milliseconds(1300));
        QCOMPARE(m_marks.size(), 3);
    }

    // A reconnect while the first page is on its way finds no list to join yet: once the page is
    // in, what came since it was asked for is read back.
    void aReconnectDuringTheFirstPageCatchesUpAfterIt()
    {
        auto chat = open(kChat);
        auto first = call("history", 0);
        QVERIFY(first);
        // Listening: the chat has told the server it is read.
        QTRY_COMPARE(m_marks.size(), 1);
        raise(m_state->events(), WsEventType::disconnected);
        raise(m_state->events(), WsEventType::reconnected);
        first->answer(200, page(1, 2));
        auto again = call("history", 1);
        QVERIFY(again);
        QVERIFY(!again->before);
        again->answer(200, page(1, 4));
        QTRY_COMPARE(chat->messages().size(), 4);
        QCOMPARE(ids(*chat), (QStringList { "m4", "m3", "m2", "m1" }));
    }

    // A catch-up the server refuses, or that does not reach it, leaves the chat behind: no mark
    // goes out, and the next pushed message, shown at once, starts the catch-up again, which puts
    // the missed ones below it. A request that failed is reported.
    void aFailedCatchUpIsTriedAgainWithTheNextPush_data()
    {
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("refused") << false;
        QTest::newRow("unreachable") << true;
    }
    void aFailedCatchUpIsTriedAgainWithTheNextPush()
    {
        QFETCH(bool, unreachable);
        DebugLogCapture log;
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(1, 2));
        QTRY_COMPARE(m_marks.size(), 1);
        raise(m_state->events(), WsEventType::reconnected);
        if (unreachable)
            call("history", 1)->fail();
        else
            call("history", 1)->answer(500, Json::object());
        QTest::qWait(0);
        QTRY_COMPARE(
            log.lines()
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("ChatScreen._syncNewMessages: connection refused")),
            unreachable);
        install().clock.advance(std::chrono::milliseconds(1300));
        QCOMPARE(m_marks.size(), 1);

        raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(5) } });
        QCOMPARE(chat->messages().first().id, QStringLiteral("m5"));
        auto again = call("history", 2);
        QVERIFY(again);
        QVERIFY(!again->before);
        install().clock.advance(std::chrono::milliseconds(1300));
        QCOMPARE(m_marks.size(), 1);
        again->answer(200, page(1, 4));
        QTRY_COMPARE(chat->messages().size(), 5);
        QCOMPARE(ids(*chat), (QStringList { "m5", "m4", "m3", "m2", "m1" }));
        QCOMPARE(m_marks.size(), 2);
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
        auto chat = open(kGroup);
        QCOMPARE(chat->composerText(), QStringLiteral("half a thought"));
        QCOMPARE(m_shownText, QStringLiteral("half a thought"));
        QCOMPARE(m_shownCaret, chat->composerText().size());
        QVERIFY(!chat->replyTarget());
        QVERIFY(chat->mentionIds().isEmpty());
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
            QTRY_COMPARE(bool(chat->replyTarget()), pageIn);
            QTRY_COMPARE(chat->mentionIds().isEmpty(), !membersIn);
        }
        QCOMPARE(chat->replyTarget()->id, QStringLiteral("m7"));
        QCOMPARE(chat->mentionIds(), QSet<QString> { QStringLiteral("u2") });
        QCOMPARE(chat->memberNames().value(QStringLiteral("u2")), QString());
        // The member who left is dropped from the stored draft after the delay.
        install().clock.advance(DraftStore::kDebounce);
        QCOMPARE(storedDraft(kGroup)->mentionIds, QStringList { "u2" });
    }

    void draftReplyOlderThanTheFirstPageIsDropped()
    {
        storeDraft(kChat, DraftSnapshot { QString(), QStringLiteral("m1"), {}, 1 });
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(60, 60));
        QTRY_VERIFY(!chat->isLoading());
        QVERIFY(!chat->replyTarget());
        install().clock.advance(DraftStore::kDebounce);
        QVERIFY(!storedDraft(kChat)); // nothing left worth keeping
    }

    void draftStoredWhenLeaving()
    {
        auto chat = open(kChat);
        type(*chat, QStringLiteral("see you"));
        QVERIFY(!storedDraft(kChat));
        // Going to the background stores it at once.
        Q_EMIT install().lifecycle.stateChanged(AppLifecycleState::paused);
        QCOMPARE(storedDraft(kChat)->text, QStringLiteral("see you"));
        type(*chat, QStringLiteral(" soon"));
        // A switch stores the old chat's draft under its own id and empties the input.
        chat->showChat(OpenChatArgs { kGroup, QStringLiteral("Team"), {} });
        QCOMPARE(storedDraft(kChat)->text, QStringLiteral("see you soon"));
        QVERIFY(chat->composerText().isEmpty());
        QVERIFY(m_shownText.isEmpty());
        QVERIFY(!storedDraft(kGroup));
        type(*chat, QStringLiteral("hi team"));
        chat.reset();
        QCOMPARE(storedDraft(kGroup)->text, QStringLiteral("hi team"));
    }

    void noDraftWhileRecording()
    {
        auto chat = open(kChat);
        type(*chat, QStringLiteral("a"));
        chat->setRecording(true);
        type(*chat, QStringLiteral("b"));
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
        auto chat = open(chatId);
        QCOMPARE(chat->_getPeerUserId().value_or(QString()), peer);
    }

    // The chat's subscriptions end with it: an event after it closed reaches nobody.
    void closedScreenHearsNothing()
    {
        auto chat = open(kChat);
        auto first = call("history", 0);
        QTRY_COMPARE(m_marks.size(), 1);
        chat.reset();
        first->answer(200, page(1, 2));
        raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(3) } });
        raise(m_state->events(), WsEventType::reconnected);
        QTest::qWait(0);
        QCOMPARE(m_api->of("history").size(), 1);
        QCOMPARE(m_marks.size(), 1);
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
        const auto pendingRows = [](const OpenChat &chat) {
            QList<std::shared_ptr<OutgoingMedia>> rows;
            for (int row = 0; row < chat.history().rowCount(); ++row) {
                if (auto item = chat.history().pendingAt(row))
                    rows.append(item);
            }
            return rows;
        };

        // Sent while the chat was not open: it stays in the outbox until a page holds it.
        QList<SentMedia> sent;
        // The outbox reports a send only after it has removed the temporary file, which may come
        // after this case has ended: the listener goes with the list it fills.
        QObject listener;
        connect(m_outbox.get(), &MessageOutbox::onSent, &listener,
            [&](const SentMedia &done) { sent.append(done); });
        const auto early = m_outbox->enqueue(kChat, picture, false);
        QTRY_COMPARE(sent.size(), 1);
        QVERIFY(m_outbox->items().contains(early));

        auto chat = open(kChat);
        Json first = page(1, 3);
        first.push_back(sent.first().message.toJson());
        call("history", 0)->answer(200, first);
        QTRY_VERIFY(!chat->isLoading());
        QVERIFY(m_outbox->items().isEmpty());
        QCOMPARE(chat->history().rowCount(), 4);

        const auto failed
            = m_outbox->enqueue(kChat, folder.filePath(QStringLiteral("gone.png")), false);
        const auto elsewhere = m_outbox->enqueue(kGroup, picture, false);
        QTRY_COMPARE(phaseName(failed->phase), QStringLiteral("OutgoingMediaPhase.failed"));
        const auto going = m_outbox->enqueue(kChat, picture, false);
        QCOMPARE(pendingRows(*chat), (QList<std::shared_ptr<OutgoingMedia>> { failed, going }));
        QCOMPARE(chat->history().rowCount(), 6);

        QTRY_COMPARE(phaseName(going->phase), QStringLiteral("OutgoingMediaPhase.sent"));
        QVERIFY(going->messageId);
        QTRY_COMPARE(chat->messages().first().id, *going->messageId);
        QCOMPARE(chat->messages().first().contentType, QStringLiteral("image"));
        QVERIFY(!m_outbox->items().contains(going));
        QCOMPARE(pendingRows(*chat), QList<std::shared_ptr<OutgoingMedia>> { failed });
        QCOMPARE(chat->history().rowCount(), 6);
        QTRY_COMPARE(phaseName(elsewhere->phase), QStringLiteral("OutgoingMediaPhase.sent"));
        QVERIFY(m_outbox->items().contains(elsewhere));
        QVERIFY(!chat->history().contains(*elsewhere->messageId));
    }

    // Each kind leaves through the outbox and shows in the chat once the server has it: the
    // trimmed text, which leaves the composer and the draft, a file by its name, a card.
    void sendsEveryKind()
    {
        server().recordRequests(true);
        QTemporaryDir folder;
        const QString file = textFile(folder);
        QVERIFY(!file.isEmpty());
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(1, 3));
        QTRY_VERIFY(!chat->isLoading());

        type(*chat, QStringLiteral("  hi  "));
        await(chat->sendText());
        QCOMPARE(chat->messages().first().content.value_or(QString()), QStringLiteral("hi"));
        QCOMPARE(chat->messages().first().contentType, QStringLiteral("text"));
        QVERIFY(chat->composerText().isEmpty());
        QVERIFY(m_shownText.isEmpty());
        QVERIFY(!chat->isSending());
        install().clock.advance(DraftStore::kDebounce);
        QVERIFY(!storedDraft(kChat));

        await(chat->sendFile(file));
        const MessageModel *sentFile = newestOfType(*chat, QStringLiteral("file"));
        QVERIFY(sentFile);
        QCOMPARE(sentFile->content.value_or(QString()), QStringLiteral("notes.txt"));
        QVERIFY(sentFile->mediaUrl && !sentFile->mediaUrl->isEmpty());
        QCOMPARE(m_notices, QStringList { QStringLiteral("上传中: notes.txt") });

        await(chat->sendCard(Json { { "user_id", "u3" }, { "nickname", "Cat" } }));
        const MessageModel *card = newestOfType(*chat, QStringLiteral("card"));
        QVERIFY(card && card->cardPayload);
        QCOMPARE(json::lenientString(*card->cardPayload, "user_id"), QStringLiteral("u3"));
        QCOMPARE(chat->messages().first().id, card->id);

        const std::optional<devserver::DevRequest> sent
            = lastRequest(QStringLiteral("/veyra/api/chat/send"));
        QVERIFY(sent);
        QCOMPARE(
            json::lenientString(*json::parse(sent->body), "content_type"), QStringLiteral("card"));
        QCOMPARE(m_notices.size(), 1);
    }

    // A refused send tells the server's reason, or the kind's own text when it gave none; a
    // text goes back into the empty composer with its reply and stays the draft.
    void refusedSendsTellWhy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path"); // refused
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        const QString send = QStringLiteral("/veyra/api/chat/send");
        const QString upload = QStringLiteral("/veyra/api/upload/file");
        const QByteArray busy = R"({"detail":"服务器忙"})";
        QTest::newRow("text") << "text" << send << busy << "服务器忙";
        QTest::newRow("text, no reason") << "text" << send << QByteArray() << "发送失败，请重试";
        QTest::newRow("file") << "file" << send << busy << "服务器忙";
        QTest::newRow("file upload") << "file" << upload << QByteArray() << "文件上传失败";
        QTest::newRow("card") << "card" << send << busy << "服务器忙";
    }
    void refusedSendsTellWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        QTemporaryDir folder;
        auto chat = open(kChat);
        call("history", 0)->answer(200, page(1, 3));
        QTRY_VERIFY(!chat->isLoading());
        const MessageModel target = chat->messages().first();
        chat->startReply(target);
        type(*chat, QStringLiteral("hello"));
        server().answerNext(1, 503, body, "application/json", path);
        if (kind == QStringLiteral("text")) {
            // Cleared while the request runs: the sent text comes back.
            QCoro::Task<> sending = chat->sendText();
            QVERIFY(chat->isSending());
            chat->composerEdited(QString());
            chat->setReplyTarget(std::nullopt);
            await(std::move(sending));
        } else if (kind == QStringLiteral("file")) {
            await(chat->sendFile(textFile(folder)));
        } else {
            await(chat->sendCard(Json { { "user_id", "u3" } }));
        }
        QCOMPARE(m_notices.last(), notice);
        QCOMPARE(chat->messages().size(), 3);
        QVERIFY(!chat->isSending());
        QCOMPARE(chat->composerText(), QStringLiteral("hello"));
        QCOMPARE(chat->replyTarget().value_or(MessageModel()).id, target.id);
        install().clock.advance(DraftStore::kDebounce);
        QCOMPARE(storedDraft(kChat).value_or(DraftSnapshot()).text, QStringLiteral("hello"));
        QCOMPARE(storedDraft(kChat).value_or(DraftSnapshot()).replyToId, target.id);
    }
};

VEYRA_TEST_MAIN(TestOpenChat)
#include "tst_open_chat.moc"
