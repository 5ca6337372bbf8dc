// The contacts benchmark: a number of friends (5,000 unless given) loaded from the local server
// into the contacts tab, then a jump to the letter Z from the rail. Prints the load time (request
// to painted list) with the part the client spends on it (grouping, the list and its paint: the
// showing of the tab less the two calls' answers alone), and the time the jump takes to its first
// painted frame, with the scroll's end. Run through scripts/bench, in a Release build, on a
// display:
//   bench_contacts [friends]

#include "app/providers/app_state_harness.h"
#include "app/screens/test_context.h"
#include "bench_support.h"
#include "devserver/state_builder.h"
#include "screens/contacts/contact_list_model.h"
#include "screens/contacts/contacts_tab.h"
#include "screens/screen_context.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "widgets/list/painted_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace veyra;
using namespace veyra::test;

namespace {

constexpr int kDefaultFriends = 5000;
constexpr double kJumpLimitMs = 50;
constexpr int kRounds = 3;

// Half Chinese names over many initials, half Latin ones, so every letter group is there.
devserver::DevState friendsOfMine(int count)
{
    static const QString surnames
        = QStringLiteral("赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张孔曹严华金魏陶姜");
    devserver::StateBuilder builder;
    builder.user(QStringLiteral("me"), QStringLiteral("me"), QStringLiteral("me-pass"));
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("u%1").arg(i);
        const QString name = i % 2
            ? surnames.at(i % surnames.size()) + QStringLiteral("同学%1").arg(i)
            : QString(QChar(u'a' + (i / 2) % 26)) + QStringLiteral("friend%1").arg(i);
        builder.user(id, id, QStringLiteral("pass"), name);
        builder.friends(QStringLiteral("me"), id);
    }
    return builder.build();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : kDefaultFriends;
    if (count < 1) {
        std::fprintf(stderr, "contacts benchmark: the number of friends must be over 0\n");
        return 2;
    }
    VeyTheme::prepareApplication();
    DevServerFixture fixture(friendsOfMine(count));
    Install install;
    install.storeSignIn(SeedAccount { "me", "me", "me-pass" });
    AppState state(install.services());
    await(state.initialize());

    test::TestContext groups;
    groups.useStore(state);
    groups.program.clock = &Clock::system();
    const ScreenContext context = groups.context();
    QWidget window;
    VeyTheme::apply(&window, VeyTheme::_buildLightTheme(QString(), 1.5), 1.0);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.setGeometry(10, 10, 420, 720);
    window.show();

    // The best of a few rounds of each: the two answers alone, then a new tab's first showing
    // (its loads, the grouping by initial, the list and its paint).
    QElapsedTimer timer;
    double fetchMs = 0;
    double loadMs = 0;
    ContactsTab *tab = nullptr;
    for (int round = 0; round < kRounds; ++round) {
        timer.start();
        await(state.api().listFriends(), std::chrono::seconds(60));
        await(state.api().pendingFriends(), std::chrono::seconds(60));
        const double fetched = double(timer.nsecsElapsed()) / 1e6;
        fetchMs = round == 0 ? fetched : std::min(fetchMs, fetched);
        delete tab;
        timer.start();
        tab = new ContactsTab(context);
        layout->addWidget(tab);
        if (!bench::spinUntil([tab] { return tab->isLoaded(); })) {
            std::printf("contacts benchmark: the friends did not load\n");
            return 1;
        }
        tab->listView()->viewport()->repaint();
        const double loaded = double(timer.nsecsElapsed()) / 1e6;
        loadMs = round == 0 ? loaded : std::min(loadMs, loaded);
    }
    const double clientMs = std::max(0.0, loadMs - fetchMs);
    if (tab->friends().size() != count) {
        std::printf("contacts benchmark: %lld friends loaded, not %d\n",
            qint64(tab->friends().size()), count);
        return 1;
    }

    QScrollBar *bar = tab->listView()->verticalScrollBar();
    timer.restart();
    tab->_jumpToLetter(QStringLiteral("Z"));
    tab->listView()->viewport()->repaint();
    const double jumpMs = timer.nsecsElapsed() / 1e6;
    waitUntil([bar, tab] {
        const QModelIndex first
            = tab->listModel()->index(tab->listModel()->rowOf(QStringLiteral("h:Z")) + 1);
        return tab->listView()->visualRect(first).top() == 0 || bar->value() == bar->maximum();
    });
    const double landedMs = timer.nsecsElapsed() / 1e6;

    std::printf("contacts: %d friends loaded and painted in %.1f ms, of which the client's part "
                "%.1f ms (the answers alone %.1f ms)\n",
        count, loadMs, clientMs, fetchMs);
    std::printf("contacts: jump to Z, first frame in %.2f ms (limit %.0f); scrolled there "
                "after %.0f ms\n",
        jumpMs, kJumpLimitMs, landedMs);
    std::printf("contacts figures: size %d load %.1f client %.1f jump %.2f\n", count, loadMs,
        clientMs, jumpMs);
    const bool ok = jumpMs <= kJumpLimitMs;
    std::printf("contacts benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
