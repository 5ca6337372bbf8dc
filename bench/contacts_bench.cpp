// The contacts benchmark: 5,000 friends loaded from the local server into the contacts tab, then
// a jump to the letter Z from the rail. Prints the load time (request to painted list) and the
// time the jump takes to its first painted frame, with the scroll's end. Run through
// scripts/bench, in a Release build, on a display.

#include "app/providers/app_state_harness.h"
#include "devserver/state_builder.h"
#include "screens/contacts/contact_list_model.h"
#include "screens/contacts/contacts_tab.h"
#include "screens/root/app_stores.h"
#include "screens/screen_context.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "widgets/list/painted_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdio>

using namespace veyra;
using namespace veyra::test;

namespace {

constexpr int kFriends = 5000;
constexpr double kJumpLimitMs = 50;

// Half Chinese names over many initials, half Latin ones, so every letter group is there.
devserver::DevState fiveThousandFriends()
{
    static const QString surnames
        = QStringLiteral("赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张孔曹严华金魏陶姜");
    devserver::StateBuilder builder;
    builder.user(QStringLiteral("me"), QStringLiteral("me"), QStringLiteral("me-pass"));
    for (int i = 0; i < kFriends; ++i) {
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
    VeyTheme::prepareApplication();
    DevServerFixture fixture(fiveThousandFriends());
    Install install;
    install.storeSignIn(SeedAccount { "me", "me", "me-pass" });
    AppState state(install.services());
    await(state.initialize());

    ScreenContext context;
    putStoreInContext(context, state);
    context.clock = &Clock::system();
    QWidget window;
    VeyTheme::apply(&window, VeyTheme::_buildLightTheme(QString(), 1.5), 1.0);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tab = new ContactsTab(context);
    layout->addWidget(tab);
    window.setGeometry(10, 10, 420, 720);
    window.show();
    waitUntil([tab] { return tab->isLoaded(); }, std::chrono::seconds(60));

    QElapsedTimer timer;
    timer.start();
    await(tab->_loadFriends(), std::chrono::seconds(60));
    tab->listView()->viewport()->repaint();
    const double loadMs = timer.nsecsElapsed() / 1e6;
    if (tab->friends().size() != kFriends) {
        std::printf("contacts benchmark: %lld friends loaded, not %d\n",
            qint64(tab->friends().size()), kFriends);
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

    std::printf("contacts: %d friends loaded and painted in %.1f ms\n", kFriends, loadMs);
    std::printf("contacts: jump to Z, first frame in %.2f ms (limit %.0f); scrolled there "
                "after %.0f ms\n",
        jumpMs, kJumpLimitMs, landedMs);
    const bool ok = jumpMs <= kJumpLimitMs;
    std::printf("contacts benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
