#include "open_chat_run.h"
#include "screens/chat/bubbles/bubble_rules.h"
#include "screens/chat/bubbles/message_bubble_delegate.h"
#include "screens/chat/chat_announcement_strip.h"
#include "screens/chat/chat_friend_banner.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/composer/composer.h"
#include "screens/chat/composer/emoji_picker.h"
#include "screens/chat/merged/merged_forward_screen.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/chat/open/chat_history_window.h"
#include "screens/chat/voice/voice_notes.h"
#include "screens/chat/voice/voice_record_overlay.h"
#include "services/message_outbox.h"
#include "support/suite.h"
#include "widgets/app_bar.h"
#include "widgets/empty_state.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace veyra;
using namespace veyra::test;
using namespace std::chrono_literals;

// What the chat screen draws of the open chat, and what it hands the chat of the user's doing.
class TestChatScreen : public OpenChatRun
{
    Q_OBJECT

    std::unique_ptr<ChatScreen> open(const QString &chatId, bool scripted = true)
    {
        auto screen = std::make_unique<ChatScreen>(
            context(), OpenChatArgs { chatId, QStringLiteral("Bob"), {} }, services(scripted));
        // Watches the history model through every page, push and send the case goes through.
        new QAbstractItemModelTester(
            screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"))->model(),
            QAbstractItemModelTester::FailureReportingMode::QtTest, screen.get());
        screen->resize(400, 600);
        screen->show();
        return screen;
    }

    // What opens a gap in what the chat hears: the push line cut, or this device locked.
    static void gapCauses()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("a reconnect") << false;
        QTest::newRow("an unlock") << true;
    }
    // Messages may be missed, and that ends.
    void gap(bool locked)
    {
        if (locked) {
            raise(m_state->events(), WsEventType::deviceLocked, { { "reason", "lost" } });
            raise(m_state->events(), WsEventType::deviceUnlocked);
        } else {
            raise(m_state->events(), WsEventType::disconnected);
            raise(m_state->events(), WsEventType::reconnected);
        }
    }

private Q_SLOTS:
    void init() { QVERIFY(startRun()); }
    void cleanup() { QVERIFY(stopRun()); }

    // Against the local server: the newest page first, then older pages as the list is scrolled
    // up, each message once; the chat is marked read on opening.
    void pagesFromTheLocalServer()
    {
        auto screen = open(kChat, false);
        QTRY_VERIFY(!screen->chat().isLoading());
        QCOMPARE(screen->chat().messages().size(), 50);
        QVERIFY(screen->chat().hasMore());
        QTRY_COMPARE(m_marks, QStringList { kChat });
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        list->scrollToTop();
        QTRY_COMPARE(screen->chat().messages().size(), 60);
        QTRY_VERIFY(!screen->chat().hasMore());
        const QStringList loaded = ids(screen->chat());
        QCOMPARE(QSet<QString>(loaded.begin(), loaded.end()).size(), 60);
        QCOMPARE(screen->chat().history().rowCount(), 60);
        QCOMPARE(screen->chat().title(), QStringLiteral("Bob"));
    }

    // Opening a chat asks for its newest page only: the loader row heading the list does not
    // come into view on the way to the newest end, whatever the rows' lengths.
    void openingAsksForTheNewestPageOnly_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("short texts") << 0;
        QTest::newRow("long texts") << 4000;
    }
    void openingAsksForTheNewestPageOnly()
    {
        QFETCH(int, length);
        auto screen = open(kChat);
        Json newest = page(51, 100);
        if (length > 0) {
            for (Json &message : newest)
                message["content"] = QString(length, QLatin1Char('x')).toStdString();
        }
        call("history", 0)->answer(200, newest);
        QTRY_VERIFY(!screen->chat().isLoading());
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        QTRY_VERIFY(list->isVisible());
        QVERIFY(test::settle());
        QVERIFY(list->isAtBottom());
        QCOMPARE(m_api->of("history").size(), 1);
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
        QVERIFY(screen->chat().isLoading());
        Q_EMIT error->actionTriggered();
        call("history", 1)->answer(200, page(1, 3));
        QTRY_VERIFY(!screen->chat().isLoading());
        QVERIFY(!error->isVisible());
        QCOMPARE(ids(screen->chat()), (QStringList { "m3", "m2", "m1" }));
    }

    // An older page that fails leaves a retry in the loader row's place; it asks again when
    // pressed, when the row comes back into view, and when the newest page next comes in well.
    void failedOlderPageIsAskedAgain()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(51, 100));
        QTRY_VERIFY(!screen->chat().isLoading());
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
        QTRY_COMPARE(screen->chat().messages().size(), 81);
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
            context(), OpenChatArgs { kChat, QStringLiteral("Bob"), {} }, services());
        const auto chat = navigator->push(screen);
        call("history", 0)->answer(200, page(51, 100));
        QTRY_VERIFY(!screen->chat().isLoading());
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
        QVERIFY(screen->chat().messages().isEmpty());
        older->answer(200, page(1, 50));
        QTest::qWait(0);
        QVERIFY(screen->chat().messages().isEmpty());
        newest->fail();
        auto *retry = list->findChild<QPushButton *>(QStringLiteral("listLoaderRetry"));
        QTRY_VERIFY(retry->isVisible());
        retry->click();
        auto again = call("history", 3);
        QVERIFY(again && !again->before);
        again->answer(200, page(51, 100));
        QTRY_COMPARE(screen->chat().messages().size(), 50);
        QCOMPARE(screen->chat().messages().first().id, QStringLiteral("m100"));
        QCOMPARE(screen->chat().messages().last().id, QStringLiteral("m51"));
    }

    // A reader scrolled back 300 messages across a gap (the push line cut, or this device locked)
    // finds the same rows under the same scroll position once the chat caught up: what was
    // missed joins the newest end, a message recalled meanwhile under the reader's eyes shows
    // recalled and their own message read, nothing shown goes and no page is asked for again.
    void aCatchUpKeepsTheReadersPlace_data() { gapCauses(); }
    void aCatchUpKeepsTheReadersPlace()
    {
        QFETCH(bool, locked);
        constexpr int kPage = ChatHistoryWindow::kPageSize;
        constexpr int kNewest = 400;
        constexpr int kOldest = 51;
        constexpr int kRead = kNewest - 300;
        constexpr int kMissed = 5;
        ServerHistory server { .newest = kNewest, .own = kRead + 2 };
        const QString own = QStringLiteral("m%1").arg(server.own);
        const QString recalled = QStringLiteral("m%1").arg(kRead + 3);
        auto screen = open(kChat);
        QCOMPARE(serveHistory(0, server), 1);
        QTRY_COMPARE(m_marks.size(), 1); // listening once the first frame is out
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        QTRY_VERIFY(list->isVisible());
        while (screen->chat().messages().size() < kNewest - kOldest + 1) {
            const qsizetype asked = m_api->of("history").size();
            screen->chat().loadOlder();
            QCOMPARE(serveHistory(asked, server), 1);
        }
        const QStringList shown = ids(screen->chat());
        QCOMPARE(shown.last(), QStringLiteral("m%1").arg(kOldest));
        QVERIFY(!screen->chat().history().find(own)->isRead);

        // The reader's message heads the view.
        const int readRow = screen->chat().history().rowOfMessage(QStringLiteral("m%1").arg(kRead));
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(
            bar->value() + list->visualRect(screen->chat().history().index(readRow)).top());
        QVERIFY(test::settle());
        const QModelIndex read = list->firstVisibleIndex();
        QCOMPARE(
            screen->chat().history().messageAt(read.row())->id, QStringLiteral("m%1").arg(kRead));
        const int readTop = list->visualRect(read).top();
        const int position = bar->value();
        const qsizetype asked = m_api->of("history").size();

        gap(locked);
        // The server's pages back from its newest message, down to the oldest shown and no
        // further; under the reader one message was recalled and their own one read meanwhile.
        server.newest = kNewest + kMissed;
        server.ownRead = true;
        server.recalled = kRead + 3;
        QCOMPARE(serveHistory(asked, server), (kNewest + kMissed - kOldest) / kPage + 1);
        QVERIFY(screen->chat().history().find(recalled)->isRecalled);
        QVERIFY(screen->chat().history().find(own)->isRead);

        QStringList expected;
        for (int n = kNewest + kMissed; n > kNewest; --n)
            expected << QStringLiteral("m%1").arg(n);
        QCOMPARE(ids(screen->chat()), expected + shown);
        QVERIFY(screen->chat().hasMore());
        const QModelIndex stillRead = list->firstVisibleIndex();
        QCOMPARE(screen->chat().history().messageAt(stillRead.row())->id,
            QStringLiteral("m%1").arg(kRead));
        QCOMPARE(list->visualRect(stillRead).top(), readTop);
        QCOMPARE(bar->value(), position);
    }

    // A reader at the newest end holds a window of the newest messages, whether they come pushed
    // or with the catch-up after a gap; the older ones come back page by page when scrolled to.
    void theNewestEndHoldsAWindow_data() { gapCauses(); }
    void theNewestEndHoldsAWindow()
    {
        QFETCH(bool, locked);
        constexpr int kPage = ChatHistoryWindow::kPageSize;
        constexpr int kMost = ChatHistoryWindow::kKeptAtNewestEnd + kPage;
        constexpr int kFirst = 400;
        constexpr int kPushed = 600;
        constexpr int kMissed = 700;
        auto screen = open(kChat);
        QCOMPARE(serveHistory(0, { .newest = kFirst }), 1);
        QTRY_COMPARE(m_marks.size(), 1); // listening once the first frame is out
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        QTRY_VERIFY(list->isVisible());
        for (int n = kFirst + 1; n <= kPushed; ++n)
            raise(m_state->events(), WsEventType::newMessage, { { "message", messageJson(n) } });
        QVERIFY(test::settle());
        QVERIFY(list->isAtBottom());
        QVERIFY(screen->chat().messages().size() <= kMost);

        gap(locked);
        QVERIFY(serveHistory(1, { .newest = kMissed }) > 0);
        const QList<MessageModel> &kept = screen->chat().messages();
        QVERIFY2(kept.size() <= kMost, qPrintable(QString::number(kept.size())));
        QCOMPARE(kept.first().id, QStringLiteral("m%1").arg(kMissed));
        QVERIFY(list->isAtBottom());

        const int oldest = kMissed - int(kept.size()) + 1;
        QCOMPARE(kept.last().id, QStringLiteral("m%1").arg(oldest));
        const qsizetype asked = m_api->of("history").size();
        list->scrollToTop();
        QCOMPARE(serveHistory(asked, { .newest = kMissed }), 1);
        QCOMPARE(screen->chat().messages().last().id, QStringLiteral("m%1").arg(oldest - kPage));
    }

    void chatSwitchStartsClean()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(1, 3));
        QTRY_VERIFY(!screen->chat().isLoading());
        screen->chat().startSelecting(QStringLiteral("m2"));
        screen->showChat(OpenChatArgs { kGroup, QStringLiteral("Team"), {} });
        QVERIFY(!screen->chat().isSelecting());
        QVERIFY(screen->chat().selectedIds().isEmpty());
        auto *composer = screen->findChild<QWidget *>(QStringLiteral("chatComposer"));
        QVERIFY(composer->isVisible());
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
            context(), OpenChatArgs { kGroup, QStringLiteral("Team"), {} }, services());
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

    // A merged card opens on the items it holds whatever count it states: a server that kept
    // fewer items than were forwarded states more, and a count past a signed 64-bit number is no
    // count at all. The card comes as the server writes it, through the screen's own reader.
    void mergedCardOpensTheItemsItHolds_data()
    {
        QTest::addColumn<QByteArray>("stated");
        QTest::addColumn<QString>("countLine");
        QTest::addColumn<QString>("viewCount");
        QTest::newRow("none") << QByteArray() << "查看3个聊天记录"
                              << "共 3 条";
        QTest::newRow("beyond the list") << QByteArray("100000") << "查看100000个聊天记录"
                                         << "共 100000 条";
        QTest::newRow("the largest signed 64-bit number")
            << QByteArray("9223372036854775807") << "查看9223372036854775807个聊天记录"
            << "共 9223372036854775807 条";
        QTest::newRow("past a signed 64-bit number")
            << QByteArray("9223372036854775808") << "查看3个聊天记录"
            << "共 3 条";
        QTest::newRow("the largest unsigned 64-bit number")
            << QByteArray("18446744073709551615") << "查看3个聊天记录"
            << "共 3 条";
    }
    void mergedCardOpensTheItemsItHolds()
    {
        QFETCH(QByteArray, stated);
        QFETCH(QString, countLine);
        QFETCH(QString, viewCount);
        QWidget window;
        window.resize(400, 600);
        auto *navigator = new Navigator(&window);
        navigator->resize(400, 600);
        window.show();
        m_groups.program.navigator = navigator;
        const auto unset = qScopeGuard([this] { m_groups.program.navigator = nullptr; });
        auto *screen = new ChatScreen(
            context(), OpenChatArgs { kChat, QStringLiteral("Bob"), {} }, services());
        const auto chat = navigator->push(screen);
        const QByteArray count = stated.isEmpty() ? QByteArray() : ",\"items_total\":" + stated;
        ApiResponse page { .statusCode = 200 };
        page.body
            = R"([{"id":"m1","chat_id":"u1:u2","sender_id":"u2","content_type":"merged",)"
              R"("created_at":"2026-03-01T08:01:00","card_payload":{"title":"Bob","items":[)"
              R"({"sender_name":"Bob","content":"one"},{"sender_name":"Ann","content":"two"},)"
              R"({"sender_name":"Bob","content":"three"}])"
            + count + "}}]";
        call("history", 0)->answer(page);
        QTRY_COMPARE(screen->chat().messages().size(), 1);
        QCOMPARE(
            mergedCardTexts(screen->chat().messages().first().cardPayload).countLine, countLine);

        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        QTRY_VERIFY(list->isVisible());
        QVERIFY(test::settle());
        const QModelIndex row
            = list->model()->index(screen->chat().history().rowOfMessage("m1"), 0);
        const QRect rect = list->visualRect(row);
        const RowGeometry &laid = list->delegate()->geometry(row, rect.width(), list);
        const auto card = std::find_if(laid.parts.begin(), laid.parts.end(),
            [](const RowPart &part) { return part.id == MessageBubbleDelegate::kCard; });
        QVERIFY(card != laid.parts.end());
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, rect.topLeft() + card->rect.center());

        QTRY_COMPARE(navigator->pages().size(), 2);
        auto *view = qobject_cast<MergedForwardScreen *>(navigator->currentPage());
        QVERIFY(view);
        const MergedForwardModel *rows = view->model();
        QVERIFY(rows);
        QCOMPARE(rows->rowCount(), 4);
        QCOMPARE(rows->rowAt(0).countText, viewCount);
        QStringList contents;
        for (int i = 1; i < rows->rowCount(); ++i)
            contents << rows->rowAt(i).item.content;
        QCOMPARE(contents, QStringList({ "one", "two", "three" }));
    }

    // A recalled message's media leave the cache the screen's pictures come from.
    void recallEvictsTheCachedMedia()
    {
        auto screen = open(kChat);
        Json image = messageJson(3);
        image["content_type"] = "image";
        image["media_url"] = "/veyra/media/a.jpg";
        call("history", 0)->answer(200, Json::array({ image }));
        QTRY_VERIFY(!screen->chat().isLoading());
        QTRY_COMPARE(m_marks.size(), 1); // listening once the first frame is out
        raise(m_state->events(), WsEventType::recalled,
            { { "chat_id", kChat.toStdString() }, { "message_id", "m3" } });
        QCOMPARE(m_evicted, QStringList { "/veyra/media/a.jpg" });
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
        QTRY_COMPARE(strip->shownLines().size(), ChatAnnouncementStrip::kFoldedLines);
        QTest::mouseClick(strip, Qt::LeftButton);
        QVERIFY(screen->isAnnouncementExpanded());
        QTRY_COMPARE(strip->shownLines().size(), 8);
        QTest::mouseClick(strip, Qt::LeftButton);
        QVERIFY(!screen->isAnnouncementExpanded());
    }

    // Unfolded in a window too low for forty lines, the strip shows the lines its height holds,
    // the last of them ending in the ellipsis.
    void unfoldedAnnouncementEndsInItsEllipsis()
    {
        // The window keeps its size whatever the page would take, as the program's does.
        QWidget window;
        window.setFixedSize(400, 600);
        auto screen = open(kGroup);
        screen->setParent(&window);
        screen->setGeometry(window.rect());
        window.show();
        call("history", 0)->answer(200, Json::array());
        QStringList lines;
        for (int i = 1; i <= 60; ++i)
            lines << QStringLiteral("line %1").arg(i);
        call("info", 0)->answer(
            200, Json { { "type", "group" }, { "announcement", lines.join(u'\n').toStdString() } });
        auto *strip
            = screen->findChild<ChatAnnouncementStrip *>(QStringLiteral("chatAnnouncement"));
        QVERIFY(strip);
        QTRY_VERIFY(strip->isVisible());
        const int folded = strip->height();
        QTest::mouseClick(strip, Qt::LeftButton);
        QTRY_VERIFY(strip->height() > folded);
        QVERIFY(strip->height() < strip->heightForWidth(strip->width()));
        const QStringList shown = strip->shownLines();
        QVERIFY2(shown.size() > ChatAnnouncementStrip::kFoldedLines
                && shown.size() < ChatAnnouncementStrip::kUnfoldedLines,
            qPrintable(QString::number(shown.size())));
        QVERIFY(shown.last().endsWith(QStringLiteral("…")));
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
        screen->chat().setSelecting(true);
        QTest::keyClick(screen.get(), Qt::Key_Escape);
        QVERIFY(screen->chat().isSelecting());
        QVERIFY(!bar->isVisible());
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("chatSelectionBar"))->isVisible());
        QTest::mouseClick(
            screen->findChild<QWidget *>(QStringLiteral("chatSelectionClose")), Qt::LeftButton);
        QVERIFY(!screen->chat().isSelecting());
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
        QTRY_VERIFY(!screen->chat().isLoading());
        screen->startReply(screen->chat().messages().first());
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
            screen->chat().startSelecting(QStringLiteral("m2"));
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
            screen->chat().setSelecting(false);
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
        QTRY_VERIFY(!screen->chat().isLoading());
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
            const QModelIndex index
                = screen->chat().history().index(screen->chat().history().rowOfMessage(id));
            const QRect row = list->visualRect(index);
            const RowGeometry &laid = delegate->geometry(index, row.width(), list);
            QVERIFY(!laid.parts.isEmpty());
            presses.append({ id, laid.parts.last().rect.center() });
        }
        screen->chat().startSelecting(QStringLiteral("m9"));
        screen->chat().toggleSelected(QStringLiteral("m9"));
        const auto press = [&](const QString &id, QPoint inRow) {
            const QRect row = list->visualRect(
                screen->chat().history().index(screen->chat().history().rowOfMessage(id)));
            inRow.setY(std::min(inRow.y(), row.height() - 1));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.topLeft() + inRow);
        };
        for (const auto &[id, point] : presses) {
            press(id, point);
            QVERIFY2(screen->chat().selectedIds().contains(id), qPrintable(id));
        }
        QCOMPARE(opened, QStringList());
        for (const auto &[id, point] : presses)
            press(id, point);
        QVERIFY(screen->chat().selectedIds().isEmpty());
        QCOMPARE(opened, QStringList());
    }

    // While a voice note is recorded the overlay floats centred 96 above the bottom edge, and
    // the talk button, 42 high, says what a release would do.
    void recordingOverlayAndTalkButton()
    {
        auto screen = open(kChat);
        call("history", 0)->answer(200, page(1, 3));
        QTRY_VERIFY(!screen->chat().isLoading());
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
        QVERIFY(!screen->chat().isMuted());
        mute->click();
        call("mute", 1)->answer(200, Json::object());
        QTRY_VERIFY(screen->chat().isMuted());
        QCOMPARE(mute->toolTip(), QStringLiteral("取消免打扰"));
    }
};

VEYRA_TEST_MAIN(TestChatScreen)
#include "tst_chat_screen.moc"
