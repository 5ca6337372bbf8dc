#include "../chat/open_chat_run.h"
#include "screens/chat/bubbles/message_bubble_delegate.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/chat/open/chat_history_window.h"
#include "support/suite.h"
#include "widgets/list/painted_list_view.h"

#include <QScrollBar>
#include <QTest>

using namespace veyra;
using namespace veyra::test;

// What an open chat holds and asks for however long it stays open: one catch-up at a time, each
// reading a bounded number of pages however far back the reader is, and a window of rows at the
// newest end however many messages arrive.
class TestHistoryBounds : public OpenChatRun
{
    Q_OBJECT

    std::unique_ptr<ChatScreen> openScreen()
    {
        auto screen = std::make_unique<ChatScreen>(
            context(), OpenChatArgs { veyra::test::kChat, QStringLiteral("Bob"), {} }, services());
        screen->resize(400, 600);
        screen->show();
        return screen;
    }

    static PaintedListView *listOf(ChatScreen &screen)
    {
        return screen.findChild<PaintedListView *>(QStringLiteral("chatHistory"));
    }

    // Opens the chat on the server's newest page and pages back until `shown` messages show.
    std::unique_ptr<ChatScreen> openWith(const ServerHistory &server, int shown)
    {
        auto screen = openScreen();
        if (serveHistory(0, server) != 1)
            return nullptr;
        if (!test::waitUntil([&] { return m_marks.size() == 1 && listOf(*screen)->isVisible(); }))
            return nullptr;
        while (screen->chat().messages().size() < shown) {
            const qsizetype asked = m_api->of("history").size();
            screen->chat().loadOlder();
            if (serveHistory(asked, server) != 1)
                return nullptr;
        }
        return screen;
    }

    // Puts the message at the head of the reader's view.
    static bool readAt(ChatScreen &screen, const QString &id)
    {
        PaintedListView *list = listOf(screen);
        const int row = screen.chat().history().rowOfMessage(id);
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(bar->value() + list->visualRect(screen.chat().history().index(row)).top());
        return test::settle()
            && screen.chat().history().messageAt(list->firstVisibleIndex().row())->id == id;
    }

    void reconnect()
    {
        raise(m_state->events(), WsEventType::disconnected);
        raise(m_state->events(), WsEventType::reconnected);
    }

private Q_SLOTS:
    void init() { QVERIFY(startRun()); }
    void cleanup() { QVERIFY(stopRun()); }

    // Reconnects while a catch-up runs start no catch-up beside it: it reads again from the
    // newest end once its page on the way is in, so the chat asks for that page and one
    // catch-up's pages, and what came in every gap shows.
    void oneCatchUpAtATime()
    {
        ServerHistory server { .newest = 400 };
        auto screen = openWith(server, 300);
        QVERIFY(screen);
        QVERIFY(readAt(*screen, QStringLiteral("m150")));

        qsizetype asked = m_api->of("history").size();
        reconnect();
        server.newest += 3;
        const int alone = serveHistory(asked, server);
        QVERIFY(alone > 1);

        asked = m_api->of("history").size();
        reconnect();
        QTRY_COMPARE(m_api->of("history").size(), asked + 1);
        server.newest += 3;
        reconnect();
        server.newest += 3;
        reconnect();
        QCOMPARE(m_api->of("history").size(), asked + 1);
        server.newest += 3;
        QCOMPARE(serveHistory(asked, server), alone + 1);
        QCOMPARE(screen->chat().messages().first().id, QStringLiteral("m%1").arg(server.newest));
        QCOMPARE(screen->chat().messages().size(), 300 + 12);
        QCOMPARE(screen->chat().history().messageAt(listOf(*screen)->firstVisibleIndex().row())->id,
            QStringLiteral("m150"));
    }

    // A reader scrolled back 5,000 messages: a catch-up reads the pages that meet the list, a
    // bounded number down what is shown, and those where the reader is; what they read stays
    // under the same scroll position, as the server now has it.
    void aCatchUpFarBackReadsBoundedPages()
    {
        constexpr int kPage = ChatHistoryWindow::kPageSize;
        constexpr int kNewest = 5100;
        constexpr int kRead = kNewest - 5000;
        constexpr int kMissed = 5;
        ServerHistory server { .newest = kNewest };
        auto screen = openWith(server, kNewest - kPage);
        QVERIFY(screen);
        const QString read = QStringLiteral("m%1").arg(kRead);
        QVERIFY(readAt(*screen, read));
        PaintedListView *list = listOf(*screen);
        const int position = list->verticalScrollBar()->value();
        const int readTop = list->visualRect(list->firstVisibleIndex()).top();
        const QStringList shown = ids(screen->chat());

        const qsizetype asked = m_api->of("history").size();
        reconnect();
        server.newest = kNewest + kMissed;
        server.recalled = kRead + 3;
        const int pages = serveHistory(asked, server);
        QVERIFY2(
            pages <= 1 + ChatHistoryWindow::kCatchUpShownPages + ChatHistoryWindow::kReaderPages,
            qPrintable(QString::number(pages)));
        QVERIFY(screen->chat().history().find(QStringLiteral("m%1").arg(kRead + 3))->isRecalled);

        QStringList expected;
        for (int n = kNewest + kMissed; n > kNewest; --n)
            expected << QStringLiteral("m%1").arg(n);
        QCOMPARE(ids(screen->chat()), expected + shown);
        QCOMPARE(screen->chat().history().messageAt(list->firstVisibleIndex().row())->id, read);
        QCOMPARE(list->visualRect(list->firstVisibleIndex()).top(), readTop);
        QCOMPARE(list->verticalScrollBar()->value(), position);
    }

    // An open chat at the newest end taking thousands of pushes holds its window of rows, and
    // the layouts of its texts go with the rows: as much is held over a stretch after the 300th
    // push as over one after the 5,000th.
    void pushesKeepTheWindow()
    {
        constexpr int kFirst = 60;
        constexpr int kPushes = 5000;
        constexpr int kStretch = 2 * ChatHistoryWindow::kPageSize;
        auto screen = openWith({ .newest = kFirst }, ChatHistoryWindow::kPageSize);
        QVERIFY(screen);
        PaintedListView *list = listOf(*screen);
        auto *bubbles = qobject_cast<MessageBubbleDelegate *>(list->delegate());
        QVERIFY(bubbles);
        struct Held
        {
            int rows = 0;
            qsizetype messages = 0;
            int layouts = 0;
        };
        Held early;
        Held late;
        for (int pushed = 1; pushed <= kPushes; ++pushed) {
            raise(m_state->events(), WsEventType::newMessage,
                { { "message", messageJson(kFirst + pushed) } });
            QCoreApplication::processEvents();
            Held *peak = pushed > 300 && pushed <= 300 + kStretch ? &early
                : pushed > kPushes - kStretch                     ? &late
                                                                  : nullptr;
            if (!peak)
                continue;
            peak->rows = std::max(peak->rows, screen->chat().history().rowCount());
            peak->messages = std::max(peak->messages, screen->chat().messages().size());
            peak->layouts = std::max(peak->layouts, bubbles->keptLayouts());
        }
        QVERIFY(test::settle());
        QVERIFY(list->isAtBottom());
        QCOMPARE(screen->chat().messages().first().id, QStringLiteral("m%1").arg(kFirst + kPushes));
        QCOMPARE(late.rows, early.rows);
        QCOMPARE(late.messages, early.messages);
        QVERIFY(
            late.messages <= ChatHistoryWindow::kKeptAtNewestEnd + ChatHistoryWindow::kPageSize);
        QCOMPARE(late.layouts, early.layouts);
        QVERIFY2(late.layouts <= late.rows,
            qPrintable(QStringLiteral("%1 layouts, %2 rows").arg(late.layouts).arg(late.rows)));
    }
};

VEYRA_TEST_MAIN(TestHistoryBounds)
#include "tst_history_bounds.moc"
