// The screen tour: the program against the in-process local server with the seed data, signed
// out and then signed in as a seed account, every screen that exists brought up in turn and saved
// as a picture in both themes (and at the largest text size where the table asks for it):
// <folder>/<screen>-light.png, <screen>-dark.png, <screen>-large.png. Run by scripts/screens
// under a virtual display; not a test. Adding a screen is one entry in kScreens. A second
// argument shoots only the screens whose name starts with it.

#include "../shell_harness.h"
#include "l10n.h"
#include "screens/auth/login_screen.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/voice_notes.h"
#include "screens/chat/voice_record_overlay.h"
#include "screens/contacts/contact_list_model.h"
#include "screens/contacts/contacts_tab.h"
#include "screens/contacts/letter_rail.h"
#include "screens/devices/device_lock_overlay.h"
#include "screens/devices/device_manage_screen.h"
#include "screens/devices/device_unlock_request_screen.h"
#include "screens/main/chats_tab.h"
#include "screens/main/main_screen.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "support/await.h"
#include "support/settle.h"
#include "theme/theme.h"
#include "utils/json.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/overlay_layer.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>

#include <algorithm>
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
    // Brings back, just before each picture, what fades by itself (the letter bubble).
    std::function<void(ShellRun &)> again = {};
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

bool chat(ShellRun &run, const QString &chatId, const QString &title)
{
    pushPage(run.app().screenContext(), Route::Chat,
        { { QStringLiteral("chatId"), chatId }, { QStringLiteral("title"), title } });
    return run.waitForPage<ChatScreen>();
}

// The private chat with the recording overlay shown as it is while the talk button is held.
bool recording(ShellRun &run, VoiceSlideAction action)
{
    if (!chat(run, QStringLiteral("p2"), QStringLiteral("王可欣")))
        return false;
    auto *screen = run.currentAs<ChatScreen>();
    if (!screen || !waitUntil([&] { return !screen->isLoading(); }))
        return false;
    QList<double> levels;
    for (int i = 0; i < 24; ++i)
        levels << (i % 5) * 0.2 + (i > 18 ? 0.15 : 0.0);
    VoiceRecordOverlay *overlay = screen->voice().overlay();
    overlay->setState(levels, 12, 60, action);
    const QSize size = overlay->sizeHint();
    overlay->setGeometry((screen->width() - size.width()) / 2,
        screen->height() - size.height() - 96, size.width(), size.height());
    overlay->show();
    overlay->raise();
    return true;
}

// The private chat after two voice messages, one of them sent by the other user.
bool voiceMessages(ShellRun &run)
{
    ApiService &api = *run.app().screenContext().api;
    for (int seconds : { 3, 17 }) {
        MessageSendFields fields;
        fields.mediaUrl = QStringLiteral("/media/voice-%1.m4a").arg(seconds);
        fields.audioDurationSeconds = seconds;
        if (!test::await(api.sendMessage(QStringLiteral("p2"), QStringLiteral("audio"), fields))
                 .isSuccess())
            return false;
    }
    return chat(run, QStringLiteral("p2"), QStringLiteral("王可欣"));
}

// The top overlay of the window once it is one of that name and shown.
bool overlayShown(ShellRun &run, const QString &name)
{
    return waitUntil([&] {
        const QWidget *top = run.app().navigator()->overlay()->topOverlay();
        return top && top->isVisible()
            && (top->objectName() == name || top->findChild<QWidget *>(name));
    });
}

ContactsTab *contactsShown(ShellRun &run)
{
    if (!onTab(run, MainScreen::Contacts))
        return nullptr;
    auto *tab = run.currentPage()->findChild<ContactsTab *>();
    return tab && waitUntil([tab] { return tab->isLoaded(); }) ? tab : nullptr;
}

void flashFirstLetter(ShellRun &run)
{
    auto *tab = run.currentPage()->findChild<ContactsTab *>();
    auto *rail = tab ? tab->findChild<LetterRail *>() : nullptr;
    if (rail && !rail->letters().isEmpty())
        tab->_jumpToLetter(rail->letters().constFirst());
}

bool click(QWidget *parent, const char *name)
{
    auto *button = parent ? parent->findChild<QWidget *>(QLatin1String(name)) : nullptr;
    if (!button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// The "more" button of the first friend's row opens the sheet of what can be done with a friend.
bool friendSheet(ShellRun &run)
{
    ContactsTab *tab = contactsShown(run);
    if (!tab)
        return false;
    const QList<ContactRow> &rows = tab->listModel()->rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].isHeader)
            continue;
        PaintedListView *list = tab->listView();
        const QModelIndex index = tab->listModel()->index(int(i));
        const QRect rect = list->visualRect(index);
        const RowGeometry &geometry = list->delegate()->geometry(index, rect.width(), list);
        if (geometry.parts.isEmpty())
            return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
            rect.topLeft() + geometry.parts.constFirst().rect.center());
        return overlayShown(run, QStringLiteral("bottomSheet"));
    }
    return false;
}

bool settingsSheet(ShellRun &run, const char *row, const QString &sheet)
{
    return pushed(run, Route::Settings) && click(run.currentPage(), row)
        && overlayShown(run, sheet);
}

bool inLanguage(ShellRun &run, AppLang lang)
{
    test::await(run.state().setLang(lang));
    return onTab(run, MainScreen::Chats);
}

// The account's phone, signed in beside this desktop, locks it.
bool lockedFromPhone(ShellRun &run)
{
    const std::optional<DeviceModel> self = run.state().devices().selfDevice();
    if (!self)
        return false;
    ApiService phone;
    const ApiResponse signIn = test::await(
        phone.login(QString::fromUtf8(kAlice.loginId), QString::fromUtf8(kAlice.password), false,
            Json { { "install_id", "alice-phone-7f3a" }, { "device_type", "mobile" },
                { "device_name", "小雨的手机" } }));
    if (!signIn.isSuccess() || !signIn.data)
        return false;
    phone.setAccessToken(json::lenientString(*signIn.data, "access_token"));
    return test::await(phone.lockDevice(self->id)).isSuccess() && waitUntil([&run] {
        const auto *lock = run.app().findChild<DeviceLockOverlay *>();
        return lock && lock->isVisible();
    });
}

// Every screen of the program, in the order a user meets them. The languages end with the first
// one; the lock comes last, as it stays.
const Screen kScreens[] = {
    { "sign-in", Start::SignedOut, isShown<LoginScreen> },
    { "registration", Start::SignedOut,
        [](ShellRun &run) { return pushed(run, Route::Register); } },
    { "main", Start::SignedIn, [](ShellRun &run) { return onTab(run, MainScreen::Chats); }, true },
    { "chat-group", Start::SignedIn,
        [](ShellRun &run) {
            return chat(run, QStringLiteral("g1"), QStringLiteral("Veyra 产品组"));
        },
        true },
    { "chat-private", Start::SignedIn,
        [](ShellRun &run) { return chat(run, QStringLiteral("p2"), QStringLiteral("王可欣")); } },
    { "search", Start::SignedIn, [](ShellRun &run) { return pushed(run, Route::GlobalSearch); } },
    { "devices", Start::SignedIn,
        [](ShellRun &run) {
            return pushed(run, Route::DeviceManage) && run.waitForPage<DeviceManageScreen>();
        } },
    { "unlock-request", Start::SignedIn,
        [](ShellRun &run) {
            pushPage(run.app().screenContext(), Route::DeviceUnlockRequest,
                { { QStringLiteral("requestId"), QStringLiteral("ur_tour") },
                    { QStringLiteral("deviceId"), QStringLiteral("d9001") },
                    { QStringLiteral("deviceName"), QStringLiteral("小雨的手机") },
                    { QStringLiteral("deviceType"), QStringLiteral("mobile") },
                    { QStringLiteral("note"), QStringLiteral("开会要用") } });
            return run.waitForPage<DeviceUnlockRequestScreen>();
        } },
    { "main-contacts", Start::SignedIn,
        [](ShellRun &run) { return onTab(run, MainScreen::Contacts); } },
    { "contacts-letter", Start::SignedIn,
        [](ShellRun &run) {
            if (!contactsShown(run))
                return false;
            flashFirstLetter(run);
            return true;
        },
        false, flashFirstLetter },
    { "contacts-add-friend", Start::SignedIn,
        [](ShellRun &run) {
            ContactsTab *tab = contactsShown(run);
            return tab && click(tab, "addFriendButton")
                && overlayShown(run, QStringLiteral("promptDialog"));
        } },
    { "contacts-friend-sheet", Start::SignedIn, friendSheet },
    { "main-moments", Start::SignedIn,
        [](ShellRun &run) { return onTab(run, MainScreen::Moments); } },
    { "main-groups", Start::SignedIn,
        [](ShellRun &run) { return onTab(run, MainScreen::Groups); } },
    { "main-me", Start::SignedIn, [](ShellRun &run) { return onTab(run, MainScreen::Me); } },
    { "settings", Start::SignedIn, [](ShellRun &run) { return pushed(run, Route::Settings); } },
    { "message-center", Start::SignedIn,
        [](ShellRun &run) { return pushed(run, Route::MessageCenter); } },
    { "console", Start::SignedIn, [](ShellRun &run) { return pushed(run, Route::Admin); } },
    { "settings-font", Start::SignedIn,
        [](ShellRun &run) { return settingsSheet(run, "fontRow", QStringLiteral("fontSheet")); } },
    { "settings-text-size", Start::SignedIn,
        [](ShellRun &run) {
            return settingsSheet(run, "textSizeRow", QStringLiteral("textSizeSheet"));
        } },
    { "settings-language", Start::SignedIn,
        [](ShellRun &run) {
            return settingsSheet(run, "languageRow", QStringLiteral("languageSheet"));
        } },
    { "main-en", Start::SignedIn, [](ShellRun &run) { return inLanguage(run, AppLang::en); } },
    { "main-ja", Start::SignedIn, [](ShellRun &run) { return inLanguage(run, AppLang::ja); } },
    { "main-ko", Start::SignedIn, [](ShellRun &run) { return inLanguage(run, AppLang::ko); } },
    { "main-de", Start::SignedIn, [](ShellRun &run) { return inLanguage(run, AppLang::de); } },
    { "main-fr", Start::SignedIn, [](ShellRun &run) { return inLanguage(run, AppLang::fr); } },
    { "main-ru", Start::SignedIn, [](ShellRun &run) { return inLanguage(run, AppLang::ru); } },
    { "main-zh", Start::SignedIn, [](ShellRun &run) { return inLanguage(run, AppLang::zh); } },
    { "device-lock", Start::SignedIn, lockedFromPhone },
    // Voice notes.
    { "voice-overlay-send", Start::SignedIn,
        [](ShellRun &run) { return recording(run, VoiceSlideAction::none); } },
    { "voice-overlay-cancel", Start::SignedIn,
        [](ShellRun &run) { return recording(run, VoiceSlideAction::cancelUp); } },
    { "voice-overlay-text", Start::SignedIn,
        [](ShellRun &run) { return recording(run, VoiceSlideAction::toText); } },
    { "voice-bubbles", Start::SignedIn, voiceMessages },
};

class Tour
{
public:
    // Only the screens whose name starts with the prefix, when one is given.
    Tour(const QString &folder, const QString &prefix)
        : m_folder(folder)
        , m_prefix(prefix)
    { }

    bool run()
    {
        bool ok = true;
        for (Start start : { Start::SignedOut, Start::SignedIn }) {
            const auto wanted = [&](const Screen &screen) {
                return screen.start == start
                    && QString::fromLatin1(screen.name).startsWith(m_prefix);
            };
            if (std::none_of(std::begin(kScreens), std::end(kScreens), wanted))
                continue;
            if (!begin(start)) {
                std::fprintf(stderr, "screens: the %s start did not come up\n",
                    start == Start::SignedIn ? "signed-in" : "signed-out");
                return false;
            }
            for (const Screen &screen : kScreens) {
                if (wanted(screen))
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
        // A request still on its way would leave its task suspended for ever.
        if (m_fixture)
            m_fixture->settle();
        m_run.reset();
        m_install.reset();
        m_fixture.reset();
    }

    bool shoot(const Screen &screen)
    {
        Navigator *navigator = m_run->app().navigator();
        navigator->overlay()->dismissOwnedBy(navigator->pages().constFirst());
        navigator->popUntilFirst();
        waitUntil([navigator] { return navigator->overlay()->isEmpty(); });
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
        if (screen.again) {
            screen.again(*m_run);
            test::settle();
        }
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
    QString m_prefix;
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
    Tour tour(folder, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    return tour.run() ? 0 : 1;
}
