// The screen tour: the program against the in-process local server with the seed data, signed
// out and then signed in as a seed account, every screen that exists brought up in turn and saved
// as a picture in both themes (and at the largest text size where the table asks for it):
// <folder>/<screen>-light.png, <screen>-dark.png, <screen>-large.png. Run by scripts/screens
// under a virtual display; not a test. Adding a screen is one entry in kScreens.

#include "../shell_harness.h"
#include "screens/auth/login_screen.h"
#include "screens/main/chats_tab.h"
#include "screens/main/main_screen.h"
#include "screens/routes.h"
#include "support/settle.h"
#include "theme/theme.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>
#include <functional>
#include <memory>

using namespace veyra;
using namespace veyra::test;

namespace {

enum class Start
{
    SignedOut,
    SignedIn, // as the seed's alice, on the main screen
};

struct Screen
{
    const char *name;
    Start start;
    // Brings the screen up from the first page; false when it did not come.
    std::function<bool(ShellRun &)> show;
    bool largeText = false;
};

template<typename Page> bool isShown(ShellRun &run)
{
    return run.waitForPage<Page>();
}

bool pushed(ShellRun &run, Route route)
{
    QWidget *before = run.currentPage();
    pushPage(run.app().screenContext(), route);
    return waitUntil([&] { return run.currentPage() != before; });
}

bool onTab(ShellRun &run, int tab)
{
    auto *main = run.currentAs<MainScreen>();
    if (!main)
        return false;
    main->_switchTab(tab);
    return main->selectedTab() == tab;
}

// Every screen of the program, in the order a user meets them.
const Screen kScreens[] = {
    { "sign-in", Start::SignedOut, isShown<LoginScreen> },
    { "registration", Start::SignedOut,
        [](ShellRun &run) { return pushed(run, Route::Register); } },
    { "main", Start::SignedIn, [](ShellRun &run) { return onTab(run, MainScreen::Chats); }, true },
    { "main-contacts", Start::SignedIn,
        [](ShellRun &run) { return onTab(run, MainScreen::Contacts); } },
    { "main-moments", Start::SignedIn,
        [](ShellRun &run) { return onTab(run, MainScreen::Moments); } },
    { "main-groups", Start::SignedIn,
        [](ShellRun &run) { return onTab(run, MainScreen::Groups); } },
    { "main-me", Start::SignedIn, [](ShellRun &run) { return onTab(run, MainScreen::Me); } },
    { "settings", Start::SignedIn, [](ShellRun &run) { return pushed(run, Route::Settings); } },
};

class Tour
{
public:
    explicit Tour(const QString &folder)
        : m_folder(folder)
    { }

    bool run()
    {
        bool ok = true;
        for (Start start : { Start::SignedOut, Start::SignedIn }) {
            if (!begin(start)) {
                std::fprintf(stderr, "screens: the %s start did not come up\n",
                    start == Start::SignedIn ? "signed-in" : "signed-out");
                return false;
            }
            for (const Screen &screen : kScreens) {
                if (screen.start == start)
                    ok = shoot(screen) && ok;
            }
            end();
        }
        return ok;
    }

private:
    bool begin(Start start)
    {
        m_fixture = std::make_unique<DevServerFixture>();
        m_install = std::make_unique<Install>();
        if (start == Start::SignedIn)
            m_install->storeSignIn(kAlice);
        m_run = std::make_unique<ShellRun>(*m_install);
        m_run->start().resize(1280, 720);
        if (start == Start::SignedOut)
            return m_run->waitForPage<LoginScreen>();
        return m_run->waitForPage<MainScreen>() && waitUntil([this] {
            auto *chats = m_run->currentPage()->findChild<ChatsTab *>();
            return chats && chats->rows()->rowCount() > 0;
        });
    }

    void end()
    {
        m_run.reset();
        m_install.reset();
        m_fixture.reset();
    }

    bool shoot(const Screen &screen)
    {
        m_run->app().navigator()->popUntilFirst();
        if (!screen.show(*m_run)) {
            std::fprintf(stderr, "screens: %s did not come up\n", screen.name);
            return false;
        }
        AppState &state = m_run->state();
        bool ok = save(screen, "light");
        state.setThemeMode(Brightness::Dark);
        ok = save(screen, "dark") && ok;
        state.setThemeMode(Brightness::Light);
        if (screen.largeText) {
            const int standard = state.display().fontSizeLevel();
            test::await(state.setFontSizeLevel(VeyTheme::fontSizeLevels().last().level));
            ok = save(screen, "large") && ok;
            test::await(state.setFontSizeLevel(standard));
        }
        return ok;
    }

    bool save(const Screen &screen, const char *variant)
    {
        // Pictures arrive after the first paint, and a new theme fades in over the old one: wait
        // until nothing is left to load or draw. Transient notices (the tray hint) are no part of
        // a screen.
        m_fixture->settle();
        VeyraApp &app = m_run->app();
        waitUntil([&app] {
            const QWidget *fade = app.findChild<QWidget *>(QStringLiteral("themeFadeOverlay"));
            return !fade || !fade->isVisible();
        });
        if (NoticeHost *notices = NoticeHost::of(app.navigator()))
            notices->hideNotice();
        test::settle();
        const QString file = QDir(m_folder).filePath(
            QStringLiteral("%1-%2.png")
                .arg(QString::fromLatin1(screen.name), QString::fromLatin1(variant)));
        if (!app.grab().save(file)) {
            std::fprintf(stderr, "screens: could not write %s\n", qPrintable(file));
            return false;
        }
        std::printf("%s\n", qPrintable(file));
        return true;
    }

    QString m_folder;
    std::unique_ptr<DevServerFixture> m_fixture;
    std::unique_ptr<Install> m_install;
    std::unique_ptr<ShellRun> m_run;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    VeyTheme::prepareApplication();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "screens: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    Tour tour(folder);
    return tour.run() ? 0 : 1;
}
