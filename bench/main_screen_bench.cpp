// The main-screen benchmark: signed in with 1,000 conversations against the in-process local
// server, the process's memory (PSS, the server's small state included) once the screen has
// settled, and a full scroll of the conversation list, one step per frame, with its
// 95th-percentile frame time. Run through scripts/bench, in a Release build, on a display.

#include "app/screens/shell_harness.h"
#include "devserver/state_builder.h"
#include "screens/main/chats_tab.h"
#include "screens/main/main_screen.h"
#include "support/settle.h"
#include "theme/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace veyra;
using namespace veyra::test;

namespace {

constexpr int kConversations = 1000;
constexpr double kFrameLimitMs = 16;
constexpr double kMemoryLimitMiB = 100;
constexpr SeedAccount kOwner { "u0", "owner", "owner-pass-1" };

double pssMiB()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Private chats and groups in turn, each with a last message, some unread, some muted.
devserver::StateBuilder thousandConversations()
{
    devserver::StateBuilder builder;
    builder.user(QStringLiteral("u0"), QStringLiteral("owner"), QStringLiteral("owner-pass-1"),
        QStringLiteral("Owner"));
    for (int i = 1; i <= kConversations; ++i) {
        const QString peer = QStringLiteral("u%1").arg(i);
        builder.user(peer, QStringLiteral("peer%1").arg(i), QStringLiteral("peer-pass-%1").arg(i),
            QStringLiteral("联系人 %1").arg(i));
        const QString chat = QStringLiteral("c%1").arg(i);
        if (i % 2)
            builder.privateChat(chat, QStringLiteral("u0"), peer);
        else
            builder.group(chat, QStringLiteral("群聊 %1").arg(i), { QStringLiteral("u0"), peer });
        builder.message(chat, peer,
            QStringLiteral("最近的一条消息，足够长以至于需要省略号才能放进这一行 %1").arg(i));
        if (i % 3 == 0)
            builder.unread(chat, QStringLiteral("u0"), 1);
    }
    return builder;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    VeyTheme::prepareApplication();
    DevServerFixture server(thousandConversations().build());
    Install install;
    install.storeSignIn(kOwner);
    ShellRun run(install);
    run.start().resize(1280, 720);
    ChatsTab *chats = nullptr;
    const bool shown = run.waitForPage<MainScreen>()
        && waitUntil(
            [&] {
                chats = run.currentPage()->findChild<ChatsTab *>();
                return chats && chats->rows()->rowCount() == kConversations;
            },
            std::chrono::seconds(60));
    if (!shown) {
        std::fprintf(stderr, "main-screen benchmark: the list of %d conversations did not come\n",
            kConversations);
        return 1;
    }
    server.settle();
    test::settle();
    const double pss = pssMiB();

    ConversationListView *list = chats->list();
    QScrollBar *bar = list->verticalScrollBar();
    const int step = bar->singleStep() * 3;
    std::vector<double> frames;
    QElapsedTimer timer;
    for (int value = 0; value <= bar->maximum(); value += step) {
        timer.start();
        bar->setValue(value);
        list->viewport()->repaint();
        application.processEvents();
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    const double p95 = frames[size_t(double(frames.size() - 1) * 0.95)];
    std::printf("main screen, %d conversations: PSS %.1f MiB (limit %.0f, the local server "
                "included)\n",
        kConversations, pss, kMemoryLimitMiB);
    std::printf("main screen, %d conversations: full scroll, %zu frames, 95th-percentile frame "
                "%.2f ms (limit %.0f), median %.2f ms\n",
        kConversations, frames.size(), p95, kFrameLimitMs, frames[frames.size() / 2]);
    const bool ok = p95 <= kFrameLimitMs && pss <= kMemoryLimitMiB;
    std::printf("main-screen benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
