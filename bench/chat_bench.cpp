// The chat benchmark, signed in against the in-process local server. Opening a chat whose server
// holds the number of messages given as the argument (10,000 unless given): the time from the
// push of the screen until its first page is painted (several rounds, the median judged). Then
// the same chat loaded page by page as scrolling up asks for it (the time every page takes),
// texts, pictures, files, voice notes, system lines and recalled ones mixed: a scroll from the
// newest end to the oldest, one step per frame, with its 95th-percentile frame time, and the
// memory (RSS) it holds over a chat of 50 such messages scrolled the same way. The last line
// holds the figures for scripts/bench to compare the sizes. Last, a catch-up after a reconnect
// with the reader scrolled back 300 and 5,000 messages (as far as the chat holds): the history
// requests it makes, the time until it is done and the peak of the resident memory over where it
// began (budget: a bounded number of requests, whatever the distance). Run through scripts/bench,
// in a Release build, on a display.

#include "app/screens/shell_harness.h"
#include "bench_support.h"
#include "devserver/state_builder.h"
#include "providers/push_event_router.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/chat/open/chat_history_window.h"
#include "screens/main/main_screen.h"
#include "screens/routes.h"
#include "screens/screen_context.h"
#include "support/settle.h"
#include "theme/theme.h"
#include "veyra_app.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace veyra;
using namespace veyra::test;
using namespace veyra::bench;

namespace {

constexpr int kDefaultChat = 10000;
constexpr int kSmallChat = 50;
constexpr int kOpenRounds = 7;
constexpr double kOpenLimitMs = 150;
constexpr double kFrameLimitMs = 16;
// What the history holds over a small chat: a fixed part (fonts, caches of the screen) and a
// part per message, which must stay linear.
constexpr double kMemoryFixedMiB = 20;
constexpr double kMemoryPerMessageKiB = 1;
constexpr SeedAccount kOwner { "u0", "owner", "owner-pass-1" };
const QString kLarge = QStringLiteral("g-large");
const QString kSmall = QStringLiteral("g-small");

// Groups of three, whose messages mix every kind a chat shows most.
void addMessages(devserver::StateBuilder &builder, const QString &chat, int count)
{
    const QStringList senders { QStringLiteral("u0"), QStringLiteral("u1"), QStringLiteral("u2") };
    for (int i = 0; i < count; ++i) {
        const QString &sender = senders[i % 3];
        switch (i % 10) {
        case 0:
        case 1:
            builder.message(chat, sender, QStringLiteral("image"), {}, false);
            break;
        case 2:
            builder.message(chat, sender, QStringLiteral("file"),
                QStringLiteral("季度报告-终版(修订%1).pdf").arg(i), false);
            break;
        case 3:
            builder.message(chat, sender, QStringLiteral("audio"), {}, false);
            break;
        case 4:
            builder.message(chat, sender, QStringLiteral("text"),
                QStringLiteral(
                    "一段较长的消息，会折成好几行：明天上午十点在三楼会议室讨论这个方案，"
                    "请大家提前看一下附件里的材料，有问题随时在群里说。 https://example.com/%1")
                    .arg(i),
                false);
            break;
        case 5:
            builder.message(chat, sender, QStringLiteral("text"), QStringLiteral("撤回的"), true);
            break;
        default:
            builder.message(chat, sender, QStringLiteral("text"),
                QStringLiteral("好的 🙂 第 %1 条").arg(i), false);
            break;
        }
    }
}

devserver::StateBuilder chats(int largeChat)
{
    devserver::StateBuilder builder;
    builder.user(QStringLiteral("u0"), QStringLiteral("owner"), QStringLiteral("owner-pass-1"),
        QStringLiteral("Owner"));
    builder.user(QStringLiteral("u1"), QStringLiteral("li"), QStringLiteral("li-pass-1"),
        QStringLiteral("Li Hua"));
    builder.user(QStringLiteral("u2"), QStringLiteral("wang"), QStringLiteral("wang-pass-1"),
        QStringLiteral("王小明"));
    const QStringList members { QStringLiteral("u0"), QStringLiteral("u1"), QStringLiteral("u2") };
    builder.group(kSmall, QStringLiteral("小群"), members);
    builder.group(kLarge, QStringLiteral("大群"), members);
    addMessages(builder, kSmall, kSmallChat);
    addMessages(builder, kLarge, largeChat);
    return builder;
}

ChatScreen *openChat(ShellRun &run, const QString &chatId)
{
    pushPage(run.app().screenContext(), Route::Chat,
        { { QStringLiteral("chatId"), chatId }, { QStringLiteral("title"), chatId } });
    return run.currentAs<ChatScreen>();
}

void pop(ShellRun &run)
{
    run.app().navigator()->pop();
    settle();
}

PaintedListView *historyOf(ChatScreen *screen)
{
    return screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
}

// Milliseconds from the push until the first page is on the screen.
double openOnce(ShellRun &run)
{
    QElapsedTimer timer;
    timer.start();
    ChatScreen *screen = openChat(run, kLarge);
    if (!screen || !spinUntil([&] { return !screen->chat().isLoading(); }))
        return -1;
    PaintedListView *list = historyOf(screen);
    list->viewport()->repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    pop(run);
    return ms;
}

// Loads every page of the open chat by asking for older ones at the top, as scrolling does.
bool loadAll(ChatScreen *screen, int count)
{
    PaintedListView *list = historyOf(screen);
    return spinUntil(
        [&] {
            if (screen->chat().messages().size() < count || screen->chat().hasMore())
                list->scrollToTop();
            return screen->chat().messages().size() == count && !screen->chat().hasMore();
        },
        600000);
}

// From the newest end (the bottom) to the oldest, one step per frame; the frame times.
std::vector<double> scrollUp(ChatScreen *screen)
{
    PaintedListView *list = historyOf(screen);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    settle();
    return bench::scrollFrames(list, true);
}

// How far back the reader is when the push line comes back, and the most history requests a
// catch-up may make for it: those that meet the list, the bounded run down what is shown and the
// pages where the reader is.
const int kCatchUpBacks[] = { 300, 5000 };
constexpr int kCatchUpRequestLimit
    = 1 + ChatHistoryWindow::kCatchUpShownPages + ChatHistoryWindow::kReaderPages;

struct CatchUpFigures
{
    bool done = false;
    int requests = 0;
    double ms = 0;
    double peakMiB = 0;
};

int historyRequests(DevServerFixture &server)
{
    int count = 0;
    for (const devserver::DevRequest &request : server.server().requests()) {
        count += request.path.endsWith(QStringLiteral("/api/chat/history"))
            && request.queryValue(QStringLiteral("chat_id")) == kLarge;
    }
    return count;
}

// The large chat opened and paged back until the message `back` from the newest heads the view;
// then the push line drops and comes back.
CatchUpFigures catchUpScrolledBack(ShellRun &run, DevServerFixture &server, int back)
{
    CatchUpFigures figures;
    ChatScreen *screen = openChat(run, kLarge);
    if (!screen || !spinUntil([&] { return !screen->chat().isLoading(); }))
        return figures;
    PaintedListView *list = historyOf(screen);
    const qsizetype wanted = back + ChatHistoryWindow::kPageSize;
    const bool paged = spinUntil(
        [&] {
            const bool enough = screen->chat().messages().size() >= wanted;
            if (!enough)
                list->scrollToTop();
            return enough;
        },
        600000);
    if (!paged)
        return figures;
    settle();
    const ChatHistoryModel &rows = screen->chat().history();
    const int row = rows.rowOfMessage(screen->chat().messages().at(back).id);
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(bar->value() + list->visualRect(rows.index(row)).top());
    settle();
    server.settle();

    bool caughtUp = false;
    QObject watcher;
    // A catch-up that read what it was to ends by offering the older pages again.
    QObject::connect(&screen->chat(), &OpenChat::olderPagesRetryable, &watcher,
        [&caughtUp] { caughtUp = true; });
    const int before = historyRequests(server);
    resetPeakResident();
    const double startMiB = residentMiB();
    QElapsedTimer timer;
    timer.start();
    PushEventRouter &events = run.state().events();
    Q_EMIT events.pushed(push::Disconnected {});
    Q_EMIT events.pushed(push::Reconnected {});
    figures.done = spinUntil([&] { return caughtUp; }, 600000);
    figures.ms = double(timer.nsecsElapsed()) / 1e6;
    figures.peakMiB = std::max(0.0, peakResidentMiB() - startMiB);
    figures.requests = historyRequests(server) - before;
    pop(run);
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const int largeChat = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : kDefaultChat;
    if (largeChat <= kSmallChat) {
        std::fprintf(stderr, "chat benchmark: the chat size must be over %d\n", kSmallChat);
        return 2;
    }
    VeyTheme::prepareApplication();
    DevServerFixture server(chats(largeChat).build());
    Install install;
    install.storeSignIn(kOwner);
    ShellRun run(install);
    run.start().resize(1280, 720);
    if (!run.waitForPage<MainScreen>(std::chrono::seconds(60))) {
        std::fprintf(stderr, "chat benchmark: the main screen did not come\n");
        return 1;
    }
    QTemporaryDir pictures;
    servePictures(pictures.path());
    server.settle();
    settle();

    // The small chat, every message seen once: the memory to compare with.
    ChatScreen *small = openChat(run, kSmall);
    if (!small || !loadAll(small, kSmallChat)) {
        std::fprintf(stderr, "chat benchmark: the chat of %d messages did not load\n", kSmallChat);
        return 1;
    }
    scrollUp(small);
    settle();
    const double smallMiB = residentMiB();
    pop(run);

    ChatScreen *large = openChat(run, kLarge);
    QElapsedTimer loading;
    loading.start();
    if (!large || !loadAll(large, largeChat)) {
        std::fprintf(stderr, "chat benchmark: the chat of %d messages did not load\n", largeChat);
        return 1;
    }
    const double loadSeconds = double(loading.elapsed()) / 1000.0;
    settle();
    const std::vector<double> frames = scrollUp(large);
    settle();
    const double largeMiB = residentMiB();
    pop(run);

    std::vector<double> opens;
    for (int round = 0; round < kOpenRounds; ++round) {
        const double ms = openOnce(run);
        if (ms < 0) {
            std::fprintf(stderr, "chat benchmark: the chat's first page did not come\n");
            return 1;
        }
        opens.push_back(ms);
    }
    std::sort(opens.begin(), opens.end());
    const double openMs = opens[opens.size() / 2];

    const double p95 = percentile(frames, 0.95);
    const double growthMiB = largeMiB - smallMiB;
    const double memoryLimitMiB = kMemoryFixedMiB + largeChat * kMemoryPerMessageKiB / 1024.0;
    std::printf("chat of %d messages: first page shown %.1f ms after the push, median of %d "
                "(best %.1f, worst %.1f; limit %.0f)\n",
        largeChat, openMs, kOpenRounds, opens.front(), opens.back(), kOpenLimitMs);
    std::printf("chat of %d messages: all pages loaded in %.1f s; scroll to the oldest, %zu "
                "frames, 95th-percentile frame %.2f ms (limit %.0f), median %.2f ms\n",
        largeChat, loadSeconds, frames.size(), p95, kFrameLimitMs, percentile(frames, 0.5));
    std::printf("chat of %d messages: RSS %.1f MiB, %.1f MiB over the chat of %d (limit %.0f)\n",
        largeChat, largeMiB, growthMiB, kSmallChat, memoryLimitMiB);
    std::printf("chat figures: size %d open %.1f load %.2f p95 %.2f memory %.1f\n", largeChat,
        openMs, loadSeconds, p95, growthMiB);
    bool ok = openMs <= kOpenLimitMs && p95 <= kFrameLimitMs && growthMiB <= memoryLimitMiB;
    for (const int back : kCatchUpBacks) {
        if (back + ChatHistoryWindow::kPageSize > largeChat)
            continue;
        const CatchUpFigures catchUp = catchUpScrolledBack(run, server, back);
        const bool within = catchUp.done && catchUp.requests <= kCatchUpRequestLimit;
        ok = within && ok;
        std::printf("chat of %d messages: a catch-up scrolled back %d messages: %d history "
                    "requests (limit %d) in %.1f ms, peak RSS +%.1f MiB%s\n",
            largeChat, back, catchUp.requests, kCatchUpRequestLimit, catchUp.ms, catchUp.peakMiB,
            catchUp.done ? "" : ", NOT DONE");
    }
    std::printf("chat benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
