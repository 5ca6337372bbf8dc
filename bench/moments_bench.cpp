// The moments benchmark, signed in against the in-process local server: an author's feed of
// 2,000 posts (texts of several lengths, one to nine pictures, videos) loaded page by page, then
// scrolled from the newest post to the oldest, one step per frame, with its 95th-percentile frame
// time. Run through scripts/bench, in a Release build, on a display.

#include "app/screens/shell_harness.h"
#include "bench_support.h"
#include "devserver/state_builder.h"
#include "screens/main/main_screen.h"
#include "screens/moments/moments_screen.h"
#include "screens/routes.h"
#include "screens/screen_context.h"
#include "support/settle.h"
#include "theme/theme.h"
#include "veyra_app.h"
#include "widgets/list/painted_list_view.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace veyra;
using namespace veyra::test;
using namespace veyra::bench;

namespace {

constexpr int kPosts = 2000;
constexpr double kFrameLimitMs = 16;
constexpr SeedAccount kOwner { "u0", "owner", "owner-pass-1" };

// Builds post n by u1 with id "p<n>", each post 10 minutes after the one before, so post 3 is at
// 08:30. Whether it has short text, long text or none, and whether it has a video or pictures,
// follows n % 4 and n % 5.
Json post(int n)
{
    Json entry { { "id", QStringLiteral("p%1").arg(n).toStdString() }, { "user_id", "u1" },
        { "visibility", "public" },
        { "created_at",
            QDateTime(QDate(2026, 1, 1), QTime(8, 0))
                .addSecs(600 * n)
                .toString(Qt::ISODate)
                .toStdString() } };
    switch (n % 4) {
    case 0:
        entry["content"] = QStringLiteral("今天天气很好 %1").arg(n).toStdString();
        break;
    case 1:
        entry["content"] = QStringLiteral("周末去了山里，空气很好，拍了一些照片分享给大家。"
                                          "路上还遇到了几位老朋友，一起喝了茶，聊了很久。 %1")
                               .arg(n)
                               .toStdString();
        break;
    default:
        break;
    }
    // A video goes to every n % 5 == 4. Otherwise, posts with n % 4 != 0 get 1 + n % 9 pictures.
    // For example, post 7 gets 8 pictures, 63.jpg to 70.jpg. Since n × 9 + i with i < 9 never
    // repeats, no picture is shared between posts.
    if (n % 5 == 4) {
        entry["video_url"] = QStringLiteral("/uploads/m/%1.mp4").arg(n).toStdString();
    } else if (n % 4 != 0) {
        Json images = Json::array();
        for (int i = 0; i < 1 + n % 9; ++i)
            images.push_back(QStringLiteral("/uploads/m/%1.jpg").arg(n * 9 + i).toStdString());
        entry["images"] = images;
    }
    return entry;
}

devserver::StateBuilder feed()
{
    devserver::StateBuilder builder;
    builder.user(QStringLiteral("u0"), QStringLiteral("owner"), QStringLiteral("owner-pass-1"),
        QStringLiteral("Owner"));
    builder.user(QStringLiteral("u1"), QStringLiteral("li"), QStringLiteral("li-pass-1"),
        QStringLiteral("Li Hua"));
    builder.friends(QStringLiteral("u0"), QStringLiteral("u1"));
    // All posts belong to u1, the author whose feed is opened below.
    for (int n = 0; n < kPosts; ++n)
        builder.moment(post(n));
    return builder;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    VeyTheme::prepareApplication();
    DevServerFixture server(feed().build());
    Install install;
    // The stored sign-in lets the shell reach the main screen without the sign-in page.
    install.storeSignIn(kOwner);
    ShellRun run(install);
    run.start().resize(1280, 720);
    if (!run.waitForPage<MainScreen>(std::chrono::seconds(60))) {
        std::fprintf(stderr, "moments benchmark: the main screen did not come\n");
        return 1;
    }
    QTemporaryDir pictures;
    servePictures(pictures.path());
    pushPage(run.app().screenContext(), Route::Moments,
        { { QStringLiteral("userId"), QStringLiteral("u1") },
            { QStringLiteral("title"), QStringLiteral("Li Hua") } });
    auto *moments = run.currentAs<MomentsScreen>();
    // The first page must finish loading before paging starts, or hasMore would not yet be known.
    if (!moments || !spinUntil([&] { return !moments->isLoading(); })) {
        std::fprintf(stderr, "moments benchmark: the feed did not come\n");
        return 1;
    }
    QScrollBar *bar = moments->list()->verticalScrollBar();
    // Each scroll that ends near the bottom asks for the next page, as a user's would.
    const bool loaded = spinUntil(
        [&] {
            // This only asks again once the previous page has come back, so at most one load is in
            // flight at a time.
            if (!moments->isLoadingMore() && moments->hasMore()) {
                bar->setValue(bar->maximum());
                Q_EMIT bar->sliderReleased();
            }
            // The count must reach kPosts and nothing may be pending, so that a last page still
            // arriving is not missed.
            return moments->posts().size() == kPosts && !moments->hasMore()
                && !moments->isLoadingMore();
        },
        600000);
    if (!loaded) {
        std::fprintf(stderr, "moments benchmark: %lld of %d posts loaded\n",
            static_cast<long long>(moments->posts().size()), kPosts);
        return 1;
    }
    // Settling the server, then the client at the top, keeps loading work out of the measured
    // frames.
    server.settle();
    bar->setValue(0);
    settle();

    const std::vector<double> frames = scrollFrames(moments->list(), false);
    const double p95 = percentile(frames, 0.95);
    std::printf("moments, %d posts: full scroll, %zu frames, 95th-percentile frame %.2f ms "
                "(limit %.0f), median %.2f ms\n",
        kPosts, frames.size(), p95, kFrameLimitMs, percentile(frames, 0.5));
    // Only frame time is judged here. Memory is not.
    const bool ok = p95 <= kFrameLimitMs;
    std::printf("moments benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
