// The screen tour: the program against the in-process local server with the seed data, signed
// out and then signed in as a seed account, every screen that exists brought up in turn and saved
// as a picture in both themes (and at the largest text size where the table asks for it):
// <folder>/<screen>-light.png, <screen>-dark.png, <screen>-large.png. The dark picture is of the
// program started in the dark theme; the light one's screen is then switched to dark as a user
// does, saved as <screen>-dark-live.png, and the tour fails when that differs from the started
// one (what differs is marked in <screen>-dark-diff.png). Run by scripts/screens under a virtual
// display. Adding a screen is one entry in kScreens. A second argument shoots only the screens
// whose name starts with it. With --fields-switched only that comparison is made, and only of the
// screens that show a text field: CTest runs it so, offscreen.

#include "../shell_harness.h"
#include "../test_context.h"
#include "chat_appearance/chat_appearance_store.h"
#include "config.h"
#include "desktop/notification_sound_service.h"
#include "engine/engine.h"
#include "host/plugins/qt_video_playback_plugin.h"
#include "host/plugins/qt_web_view_plugin.h"
#include "host/program_version.h"
#include "l10n.h"
#include "models/message_model.h"
#include "providers/display_choices.h"
#include "providers/draft_store.h"
#include "screens/admin/admin_media_traces_screen.h"
#include "screens/admin/admin_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/bots/bot_card.h"
#include "screens/chat/actions/forward_actions.h"
#include "screens/chat/actions/message_actions.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/chat_search_screen.h"
#include "screens/chat/composer/composer.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/chat/opening/picture_viewer.h"
#include "screens/chat/voice/voice_notes.h"
#include "screens/chat/voice/voice_slide.h"
#include "screens/contacts/contact_list_model.h"
#include "screens/contacts/contacts_tab.h"
#include "screens/contacts/letter_rail.h"
#include "screens/devices/device_lock_overlay.h"
#include "screens/devices/device_manage_screen.h"
#include "screens/devices/device_status_bar.h"
#include "screens/devices/device_unlock_request_screen.h"
#include "screens/embed/connection_diagnostic_screen.h"
#include "screens/embed/halvo_container_screen.h"
#include "screens/favorites/favorites_screen.h"
#include "screens/group/group_info_screen.h"
#include "screens/group/group_manage_screen.h"
#include "screens/main/chats_tab.h"
#include "screens/main/main_screen.h"
#include "screens/moments/moment_detail_screen.h"
#include "screens/moments/moment_image_viewer.h"
#include "screens/moments/moment_media_picker.h"
#include "screens/moments/moments_screen.h"
#include "screens/moments/publish_moment_screen.h"
#include "screens/profile/group_profile_screen.h"
#include "screens/profile/private_info_screen.h"
#include "screens/profile/user_profile_screen.h"
#include "screens/root/already_running_page.h"
#include "screens/routes.h"
#include "screens/settings/settings_screen.h"
#include "screens/update/update_prompt.h"
#include "screens/video/video_page.h"
#include "screens/video/video_player_view.h"
#include "services/api_service.h"
#include "services/message_outbox.h"
#include "support/await.h"
#include "support/browser_trust.h"
#include "support/settle.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/file_write.h"
#include "utils/json.h"
#include "utils/text_cut.h"
#include "widgets/controls/picture_pager.h"
#include "widgets/controls/tab_bar.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/media_picture_loader.h"
#include "widgets/multi_line_field.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/overlay_layer.h"
#include "widgets/prompt_dialog.h"
#include "widgets/search_field.h"
#include "widgets/settings_row.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace veyra;
using namespace veyra::test;

namespace {

enum class Start
{
    SignedOut,
    SignedIn, // as the seed's alice, on the main screen
    Operator, // as the seed's superadmin
    // As alice again, for the screens that change what follows them: a peer signed in, the lock.
    SignedInLast,
};

// Which pictures a screen gets.
enum class Shots
{
    Themes, // shown in the light theme, then the theme switched to dark
    ThemesAndLarge, // and at the largest text size
    // One picture as the screen's show left it, after it switched theme or language as a user
    // does; the light theme and the first language come back after it.
    Live,
};

struct Screen
{
    const char *name;
    Start start;
    // Brings the screen up from the first page; false when it did not come.
    std::function<bool(ShellRun &)> show;
    Shots shots = Shots::Themes;
    // Brings back, just before each picture, what fades by itself (the letter bubble).
    std::function<void(ShellRun &)> again = {};
    // The screen is a page's error view; any other screen that shows one is refused.
    bool showsError = false;
    // The screen plays a clip in the real player. It shows no text field, and the build's
    // comparison of the screens that do leaves it out: the player's decoder leaves a buffer and
    // the frames it holds at exit, which the build's leak check would count.
    bool playsClip = false;
};

// The pages' error views, by their object names.
const char *const kErrorViews[]
    = { "errorView", "chatLoadError", "videoError", "loadError", "adminErrorState" };

// The error view on show in the window, if any.
const QWidget *shownErrorView(const QWidget &window)
{
    for (const char *name : kErrorViews) {
        const QList<QWidget *> views = window.findChildren<QWidget *>(QLatin1String(name));
        for (const QWidget *view : views) {
            if (view->isVisible())
                return view;
        }
    }
    return nullptr;
}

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

// What a first start on a full disk says: the full disk and the tray hint, raised together and
// shown one above the other.
void startNotices(ShellRun &run)
{
    NoticeHost *notices = run.app().messengerKey().currentState();
    if (!notices)
        return;
    notices->showNotice(FileWrites::diskFullNotice(),
        { .duration = VeyraApp::kProblemNoticeDuration,
            .background = QColor::fromRgba(NoticeHost::kErrorBackground) });
    notices->showNotice(
        QStringLiteral("Veyra已最小化到托盘，看不到图标请点任务栏 ^ 展开并把它拖到任务栏"),
        { .duration = VeyraApp::kTrayHintDuration });
}

// The page a second start shows in place of the program's, laid over the window: handing over to
// the running one, or told that it did not answer.
bool alreadyRunning(ShellRun &run, bool noAnswer)
{
    auto *page = new AlreadyRunningPage(true, &run.app());
    page->setGeometry(run.app().rect());
    page->show();
    page->raise();
    if (noAnswer)
        page->showNoAnswer();
    return page->isVisible();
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

// The bots page once the first bot's card is shown.
QWidget *botsShown(ShellRun &run)
{
    if (!pushed(run, Route::Bots))
        return nullptr;
    QWidget *page = run.currentPage();
    return waitUntil([page] { return page->findChild<BotCard *>() != nullptr; }) ? page : nullptr;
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
    run.state().display().setLang(lang);
    return onTab(run, MainScreen::Chats);
}

// The account's phone, signed in beside this desktop, locks it.
bool lockedFromPhone(ShellRun &run)
{
    const auto lockShown = [&run] {
        const auto *lock = run.app().findChild<DeviceLockOverlay *>();
        return lock && lock->isVisible();
    };
    // Started again after the lock, the program finds itself locked.
    if (lockShown())
        return true;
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
    return test::await(phone.lockDevice(self->id)).isSuccess() && waitUntil(lockShown);
}

// The seed's other desktop of the account: the status strip opens the sheet for that pair.
bool desktopPeerSheet(ShellRun &run)
{
    auto *strip = run.currentPage()->findChild<DeviceStatusBar *>();
    if (!strip || !waitUntil([&run] { return run.state().devices().desktopPeer().has_value(); }))
        return false;
    QTest::mouseClick(strip, Qt::LeftButton);
    return overlayShown(run, QStringLiteral("deviceManageSheet"));
}

bool consoleTab(ShellRun &run, AdminScreen::Tab tab)
{
    if (!pushed(run, Route::Admin))
        return false;
    auto *console = run.currentAs<AdminScreen>();
    auto *tabs = console ? console->findChild<TabBar *>(QStringLiteral("adminTabs")) : nullptr;
    if (!tabs || !waitUntil([console] { return !console->isLoading(); }))
        return false;
    tabs->setCurrentIndex(tab);
    return true;
}

// The console's 创建用户 refused, the login id being taken: the dialog stays with what was typed
// and tells why.
bool newUserRefused(ShellRun &run)
{
    if (!consoleTab(run, AdminScreen::Users) || !click(run.currentPage(), "createUserButton")
        || !overlayShown(run, QStringLiteral("newUserLoginId")))
        return false;
    QWidget *dialog = run.app().navigator()->overlay()->topOverlay();
    for (const auto &[name, text] : { std::pair("newUserLoginId", QStringLiteral("alice")),
             std::pair("newUserPassword", QStringLiteral("new-pass-1")),
             std::pair("newUserNickname", QStringLiteral("艾丽丝")) }) {
        auto *field = dialog->findChild<QLineEdit *>(QLatin1String(name));
        if (!field)
            return false;
        field->insert(text);
    }
    if (!click(dialog, "createButton"))
        return false;
    return waitUntil([dialog] {
        const auto *refusal = dialog->findChild<QLabel *>(QStringLiteral("newUserRefusal"));
        return refusal && refusal->isVisible();
    });
}

bool consolePage(ShellRun &run, Route route, const QVariantMap &arguments = {})
{
    QWidget *before = run.currentPage();
    pushPage(run.app().screenContext(), route, arguments);
    return waitUntil([&] { return run.currentPage() != before; });
}

// The message center on one of its three tabs.
bool centerTab(ShellRun &run, int tab)
{
    if (!consolePage(run, Route::MessageCenter))
        return false;
    auto *tabs = run.currentPage()->findChild<TabPages *>();
    if (!tabs)
        return false;
    tabs->setCurrentIndex(tab);
    return true;
}

// The private chat with its history in, multi-select on with the newest messages chosen.
ChatScreen *chatChoosing(ShellRun &run, int chosen)
{
    if (!chat(run, QStringLiteral("p2"), QStringLiteral("王可欣")))
        return nullptr;
    auto *screen = run.currentAs<ChatScreen>();
    if (!screen || !waitUntil([screen] { return !screen->chat().isLoading(); }))
        return nullptr;
    int picked = 0;
    for (const MessageModel &message : screen->chat().messages()) {
        if (picked == chosen)
            break;
        if (!message.senderId)
            continue;
        if (picked++ == 0)
            screen->chat().startSelecting(message.id);
        else
            screen->chat().toggleSelected(message.id);
    }
    return picked == chosen ? screen : nullptr;
}

// A chat with its history and then the messages given, newest at the bottom, a minute apart after
// the newest message of the history, so that every start of the program shows the same times.
ChatScreen *chatWith(
    ShellRun &run, const QString &chatId, const QString &title, const char *messages)
{
    if (!chat(run, chatId, title))
        return nullptr;
    auto *screen = run.currentAs<ChatScreen>();
    if (!waitUntil([screen] { return !screen->chat().isLoading(); }))
        return nullptr;
    QDateTime at = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    for (const MessageModel &message : screen->chat().messages()) {
        const QDateTime created
            = QDateTime::fromString(message.createdAt.value_or(QString()), Qt::ISODate);
        if (created.isValid())
            at = std::max(at, created.toUTC());
    }
    int n = 1;
    for (Json item : Json::parse(messages)) {
        item["chat_id"] = chatId.toStdString();
        item["created_at"] = at.addSecs(60 * n++).toString(Qt::ISODate).toStdString();
        screen->chat().history().insertNewest(MessageModel::fromJson(item));
    }
    return screen;
}

// A chat showing one message of every kind the bubbles draw besides the seed's pictures, video,
// file and text, newest at the bottom.
bool chatOfEveryKind(ShellRun &run)
{
    const char *kinds = R"([
        {"id":"k1","sender_id":"u1002","content_type":"audio","audio_duration_seconds":7},
        {"id":"k2","sender_id":"u1001","content_type":"audio"},
        {"id":"k3","sender_id":"u1003","content_type":"card",
         "card_payload":{"nickname":"王可欣"}},
        {"id":"k4","sender_id":"u1002","content_type":"card","card_payload":{"kind":"notify",
         "title":"构建完成","desc":"版本 3.2 已可下载","btn":"查看详情"}},
        {"id":"k5","sender_id":"u1001","content_type":"merged","card_payload":{"title":"Bob",
         "items":[{"sender_name":"Bob","content":"明天见\n记得带电脑"},{"sender_name":"Ann",
         "content_type":"image"},{"sender_name":"Bob","content":"这是一段超过二十个字的很长很长很长的消息内容"},
         {"sender_name":"Ann","content":"好"}]}},
        {"id":"k8","sender_id":"bot-halvo","sender_nickname":"Halvo 问诊","is_bot":true,
         "content_type":"text","content":"您好，请描述症状：\n1. 哪里不舒服\n2. 持续了多久"},
        {"id":"k9","sender_id":"u1001","content_type":"file","content":"季度报告.pdf"}
    ])";
    return chatWith(run, QStringLiteral("g1"), QStringLiteral("Veyra 产品组"), kinds) != nullptr;
}

// Replies with their quotes: one's own inside one's own bubble, above a text and above a file;
// another's above theirs.
bool ownReplies(ShellRun &run)
{
    const char *replies = R"([
        {"id":"q1","sender_id":"u1002","content_type":"text","content":"周五的评审改到下午三点了，大家方便吗？"},
        {"id":"q2","sender_id":"u1001","content_type":"text","content":"可以，我把演示环境准备好",
         "reply_to":{"sender_nickname":"Bob","sender_id":"u1002","content_type":"text",
         "content":"周五的评审改到下午三点了，大家方便吗？"}},
        {"id":"q3","sender_id":"u1002","content_type":"text","content":"好的，辛苦",
         "reply_to":{"sender_nickname":"Alice","sender_id":"u1001","content_type":"text",
         "content":"可以，我把演示环境准备好"}},
        {"id":"q4","sender_id":"u1001","content_type":"file","content":"评审议程.pdf",
         "reply_to":{"sender_nickname":"Bob","sender_id":"u1002","content_type":"image"}}
    ])";
    return chatWith(run, QStringLiteral("g1"), QStringLiteral("Veyra 产品组"), replies) != nullptr;
}

// Links and mentions on one's own bubble and on another's, and one's own notify card.
bool ownLinks(ShellRun &run)
{
    const char *links = R"([
        {"id":"w1","sender_id":"u1002","content_type":"text",
         "content":"@Alice 设计稿在 https://design.example/veyra/v3 ，看完告诉我"},
        {"id":"w2","sender_id":"u1001","content_type":"text",
         "content":"@Bob 收到，评论写在 https://docs.example/review/42 里了"},
        {"id":"w3","sender_id":"u1001","content_type":"card","card_payload":{"kind":"notify",
         "title":"构建完成","desc":"版本 3.2 已可下载","btn":"查看"}}
    ])";
    return chatWith(run, QStringLiteral("g1"), QStringLiteral("Veyra 产品组"), links) != nullptr;
}

// What others send that costs the most to lay out, each cut to what its bubble shows: a joiner
// chain as long as the server takes, texts of separate emoji and of flags, a link the cut ends,
// and a reply quoting three lines.
bool costlyTexts(ShellRun &run)
{
    const QString chain = QStringLiteral("👩") + QStringLiteral("\u200D👨").repeated(1666);
    const QString emoji = QStringLiteral("🥰🤩🥳🤣🤗🤔🤯🥺").repeated(100);
    const QString flags = QStringLiteral("🇨🇳🇯🇵🇰🇷🇩🇪🇫🇷🇬🇧").repeated(100);
    const QString link = QStringLiteral("line\n").repeated(kShownLineLimit - 1)
        + QStringLiteral("最后一行 https://docs.example/review/42\n之后的行");
    const Json texts = Json::array({
        Json { { "id", "e1" }, { "sender_id", "u1003" }, { "content_type", "text" },
            { "content", json::fromQString(link) } },
        Json { { "id", "e2" }, { "sender_id", "u1002" }, { "content_type", "text" },
            { "content", json::fromQString(chain) } },
        Json { { "id", "e3" }, { "sender_id", "u1003" }, { "content_type", "text" },
            { "content", json::fromQString(emoji) } },
        Json { { "id", "e4" }, { "sender_id", "u1002" }, { "content_type", "text" },
            { "content", json::fromQString(flags) } },
        Json { { "id", "e5" }, { "sender_id", "u1002" }, { "content_type", "text" },
            { "content", "好" },
            { "reply_to",
                Json { { "sender_nickname", "Alice" }, { "sender_id", "u1001" },
                    { "content_type", "text" }, { "content", "第一行\n第二行\n第三行" } } } },
    });
    return chatWith(run, QStringLiteral("g1"), QStringLiteral("Veyra 产品组"),
               json::dump(texts).constData())
        != nullptr;
}

// The report dialog over a message of the other side, a reason written.
bool reportDialog(ShellRun &run)
{
    ChatScreen *screen = chatChoosing(run, 1);
    if (!screen)
        return false;
    const QString id = *screen->chat().selectedIds().begin();
    screen->chat().setSelecting(false);
    const QList<MessageModel> &messages = screen->chat().messages();
    const auto chosen = std::find_if(messages.begin(), messages.end(),
        [&id](const MessageModel &message) { return message.id == id; });
    if (chosen == messages.end())
        return false;
    startDetached(screen->actions()._report(*chosen), QStringLiteral("tour"));
    if (!overlayShown(run, QStringLiteral("reportDialog")))
        return false;
    auto *reason = run.app().navigator()->overlay()->topOverlay()->findChild<VeyPlainTextEdit *>(
        QStringLiteral("reportReason"));
    if (!reason)
        return false;
    reason->setText(QStringLiteral("冒充客服，多次索要验证码"));
    return true;
}

// A paste past the composer's bound, the field then at its bound and the notice saying how much
// was left out; again before each picture, as the notice fades.
void pasteOverTheComposer(ShellRun &run)
{
    auto *screen = run.currentAs<ChatScreen>();
    if (!screen)
        return;
    VeyPlainTextEdit *field = screen->composer().field();
    field->setFocus();
    field->selectAll();
    QTextCursor cursor = field->textCursor();
    field->fieldBound()->insert(cursor, QStringLiteral("会议纪要：周五前交初稿。").repeated(500));
    field->setTextCursor(cursor);
}

// A picture on its way under one sent: it stands where the sent one does, half uploaded.
bool pendingPicture(ShellRun &run)
{
    if (!chat(run, QStringLiteral("p2"), QStringLiteral("王可欣")))
        return false;
    const QString path = QStandardPaths::writableLocation(QStandardPaths::TempLocation)
        + QStringLiteral("/tour-pending.png");
    QImage picture(480, 360, QImage::Format_RGB32);
    picture.fill(qRgb(0x7a, 0xb8, 0xd8));
    if (!picture.save(path))
        return false;
    auto item = std::make_shared<OutgoingMedia>(QStringLiteral("p2"), std::nullopt, false, path);
    item->phase = OutgoingMediaPhase::uploading;
    item->sentBytes = 512;
    item->totalBytes = 1024;
    ChatScreen *screen = run.currentAs<ChatScreen>();
    if (!waitUntil([screen] { return !screen->chat().isLoading(); }) || !test::settle())
        return false;
    screen->chat().history().setPending({ item });
    auto *list = run.currentPage()->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
    if (!list)
        return false;
    list->scrollToBottom();
    return true;
}

// One's own message of a moment ago: its sheet offers to recall it.
bool actionsWithRecall(ShellRun &run)
{
    ChatScreen *screen = chatWith(run, QStringLiteral("p2"), QStringLiteral("王可欣"), "[]");
    if (!screen)
        return false;
    Json sent { { "id", "just-sent" }, { "chat_id", "p2" }, { "sender_id", "u1001" },
        { "content_type", "text" }, { "content", "会议纪要我晚点发你" },
        { "created_at", run.clock->now().toUTC().toString(Qt::ISODate).toStdString() } };
    screen->chat().history().insertNewest(MessageModel::fromJson(sent));
    startDetached(
        screen->actions().showActions(QStringLiteral("just-sent")), QStringLiteral("tour"));
    return overlayShown(run, QStringLiteral("messageActionsSheet"))
        && run.app().navigator()->overlay()->topOverlay()->findChild<QWidget *>(
            QStringLiteral("action_recall"));
}

bool mergedView(ShellRun &run)
{
    const QVariantList items {
        QVariantMap { { "sender_name", "王可欣" },
            { "content", "周一的白板照片发一下\n顺便发下会议纪要" },
            { "created_at", "2025-03-02T10:00:00Z" } },
        QVariantMap { { "sender_name", "Bob" }, { "content_type", "image" } },
        QVariantMap { { "sender_name", "Bob" }, { "content_type", "audio" }, { "duration", 12 } },
        QVariantMap {
            { "sender_name", "Ann" }, { "content_type", "file" }, { "content", "设计稿-v3.pdf" } },
        QVariantMap { { "sender_name", "Ann" }, { "content_type", "video" },
            { "media_url", "/media/2025/03/demo.mp4" } },
        QVariantMap { { "content_type", "merged" } },
    };
    QWidget *before = run.currentPage();
    pushPage(run.app().screenContext(), Route::MergedForward,
        { { QStringLiteral("title"), QStringLiteral("Bob") }, { QStringLiteral("items"), items } });
    return waitUntil([&] { return run.currentPage() != before; });
}

// Moments: the feed pane once loaded, its first post's detail and pictures, and the editor.
MomentsScreen *momentsShown(ShellRun &run)
{
    if (!onTab(run, MainScreen::Moments))
        return nullptr;
    auto *feed = run.currentPage()->findChild<MomentsScreen *>();
    return feed && waitUntil([feed] { return !feed->isLoading(); }) && test::settle() ? feed
                                                                                      : nullptr;
}

bool momentPage(ShellRun &run, bool pictures)
{
    MomentsScreen *feed = momentsShown(run);
    if (!feed || feed->posts().isEmpty())
        return false;
    // The pager shows the first post that has pictures.
    const auto &posts = feed->posts();
    const auto found = std::find_if(posts.begin(), posts.end(),
        [pictures](const MomentModel &post) { return !pictures || !post.images.isEmpty(); });
    if (found == posts.end())
        return false;
    const MomentModel post = *found;
    const ScreenContext &context = run.app().screenContext();
    QWidget *page = pictures
        ? static_cast<QWidget *>(new MomentImageViewer(context, post.images, 0))
        : new MomentDetailScreen(context, post);
    const QCoro::Task<QVariant> unawaited = run.app().navigator()->push(page);
    return waitUntil([&run, page] { return run.currentPage() == page; }) && test::settle();
}

// Two pictures of the tour's own, or a video, as if just picked.
class TourPicker : public MomentMediaPicker
{
public:
    QCoro::Task<QStringList> pickImages(QWidget *, int) override
    {
        QStringList files;
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        for (const QRgb color : { qRgb(0xe8, 0x9a, 0xb0), qRgb(0x7a, 0xb8, 0xd8) }) {
            QImage image(240, 240, QImage::Format_RGB32);
            image.fill(color);
            const QString path = folder + QStringLiteral("/tour-%1.png").arg(files.size());
            if (image.save(path))
                files.append(path);
        }
        co_return files;
    }
    QCoro::Task<std::optional<QString>> pickVideo(QWidget *) override
    {
        co_return QStringLiteral("/tour/clip.mp4");
    }
    QCoro::Task<std::optional<QString>> takePhoto(QWidget *) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> takeVideo(QWidget *) override { co_return std::nullopt; }
};

bool momentEditor(ShellRun &run, bool video)
{
    static TourPicker picker;
    // Every editor of the tour keeps the groups it was built on.
    static std::vector<std::unique_ptr<test::TestContext>> pickings;
    pickings.push_back(std::make_unique<test::TestContext>(run.app().screenContext()));
    test::TestContext &picking = *pickings.back();
    picking.system.momentMedia
        = std::shared_ptr<MomentMediaPicker>(std::shared_ptr<void>(), &picker);
    auto *editor = new PublishMomentScreen(picking.context());
    const QCoro::Task<QVariant> unawaited = run.app().navigator()->push(editor);
    editor->editor()->setPlainText(QStringLiteral("周末去看了樱花🌸，人不多，天气也好。"));
    startDetached(video ? editor->_pickVideos() : editor->_pickImages(), QStringLiteral("tour"));
    return waitUntil([editor, video] {
        return video ? !editor->videos().isEmpty() : editor->pictures().size() == 2;
    }) && test::settle();
}

// As a user does it while every page stays built: the settings (through 我 from the main screen,
// else pushed over the page shown), the dark-mode switch and, when asked, another language from
// the settings' own sheet; then back to the page the settings were opened from.
bool switchedLive(ShellRun &run, std::optional<AppLang> language = std::nullopt)
{
    if (run.currentAs<MainScreen>()) {
        if (!onTab(run, MainScreen::Me) || !click(run.currentPage(), "menuSettings"))
            return false;
    } else {
        pushPage(run.app().screenContext(), Route::Settings);
    }
    if (!run.waitForPage<SettingsScreen>())
        return false;
    QWidget *settings = run.currentPage();
    auto *darkMode = settings->findChild<SettingsRow *>(QStringLiteral("darkModeRow"));
    if (!darkMode || !waitUntil([darkMode] { return darkMode->isEnabled(); }))
        return false;
    QTest::mouseClick(darkMode, Qt::LeftButton);
    AppState &state = run.state();
    if (!waitUntil([&state] { return state.display().themeMode() == Brightness::Dark; }))
        return false;
    if (language) {
        const QString choice = QStringLiteral("language_") + AppLangExt::code(*language);
        if (!click(settings, "languageRow") || !overlayShown(run, QStringLiteral("languageSheet"))
            || !click(run.app().navigator()->overlay()->topOverlay(), qPrintable(choice))
            || !waitUntil([&state, language] { return state.display().lang() == *language; }))
            return false;
    }
    waitUntil([&run] { return run.app().navigator()->overlay()->isEmpty(); });
    return true;
}

// After the live switch, back on the page the settings were opened from.
bool backFromSettings(ShellRun &run)
{
    QWidget *settings = run.currentPage();
    run.app().navigator()->pop();
    return waitUntil([&run, settings] { return run.currentPage() != settings; });
}

// The main screen on a tab after the live switch, made from the tab it showed before.
bool mainAfterLiveSwitch(ShellRun &run, int tab, std::optional<AppLang> language = std::nullopt)
{
    return switchedLive(run, language) && backFromSettings(run) && onTab(run, tab);
}

// A chat opened before the live switch, its message sheet opened after it.
bool actionsAfterLiveSwitch(ShellRun &run)
{
    if (!chat(run, QStringLiteral("p2"), QStringLiteral("王可欣")))
        return false;
    auto *screen = run.currentAs<ChatScreen>();
    if (!screen || !waitUntil([screen] { return !screen->chat().isLoading(); })
        || screen->chat().messages().isEmpty() || !switchedLive(run) || !backFromSettings(run))
        return false;
    startDetached(screen->actions().showActions(screen->chat().messages().constLast().id),
        QStringLiteral("tour"));
    return overlayShown(run, QStringLiteral("messageActionsSheet"));
}

// One's own contact cards (a named one, one with neither name nor login) under another's, in the
// group chat: their letter avatars and "个人名片" lines on one's own bubble.
bool ownContactCards(ShellRun &run)
{
    const char *cards = R"([
        {"id":"oc1","sender_id":"u1002","content_type":"card",
         "card_payload":{"nickname":"王可欣","user_id":"u1003"}},
        {"id":"oc2","sender_id":"u1001","content_type":"card",
         "card_payload":{"nickname":"Bob","user_id":"u1002"}},
        {"id":"oc3","sender_id":"u1001","content_type":"card","card_payload":{}}
    ])";
    return chatWith(run, QStringLiteral("g1"), QStringLiteral("Veyra 产品组"), cards) != nullptr;
}

// Texts of several lines in the private chat, found by a search: each hit shows its first two
// lines, the second ending in "…" when more follows. Each start of the program finds them sent
// once.
bool multiLineTextsSent(ShellRun &run)
{
    ApiService &ours = *run.app().screenContext().server->api;
    const QString word = QStringLiteral("findme");
    const ApiResponse found = test::await(ours.searchMessages(word));
    if (found.data && found.data->is_array() && !found.data->empty())
        return true;
    QStringList betas;
    for (int i = 1; i <= 39; ++i)
        betas << QStringLiteral("beta%1").arg(i, 2, 10, QLatin1Char('0'));
    for (const QString &text : { QStringLiteral("short one\nshort two\nshort three findme2"),
             QStringLiteral("alpha line one\n%1\ngamma findme end").arg(betas.join(u' ')),
             QStringLiteral("两行的消息\n第二行 findme") }) {
        MessageSendFields fields;
        fields.content = text;
        if (!test::await(ours.sendMessage(QStringLiteral("p2"), QStringLiteral("text"), fields))
                 .isSuccess())
            return false;
    }
    return true;
}

// A search page of either kind with the hits of the texts of several lines.
bool multiLineHits(ShellRun &run, Route route, const QVariantMap &arguments)
{
    if (!multiLineTextsSent(run))
        return false;
    QWidget *before = run.currentPage();
    pushPage(run.app().screenContext(), route, arguments);
    if (!waitUntil([&] { return run.currentPage() != before; }))
        return false;
    QWidget *page = run.currentPage();
    auto *field = page->findChild<SearchField *>();
    auto *list = page->findChild<PaintedListView *>();
    if (!field || !list)
        return false;
    field->setText(QStringLiteral("findme"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    return waitUntil([list] { return list->model()->rowCount() >= 3; });
}

// Every screen of the program, in the order a user meets them. The languages end with the first
// one; the lock comes last, as it stays.
// Another seed account signed in on a client of its own, as on that user's phone.
bool signedInAs(ApiService &api, const SeedAccount &account)
{
    const ApiResponse signIn = test::await(
        api.login(QString::fromUtf8(account.loginId), QString::fromUtf8(account.password), false,
            Json { { "install_id", "tour-owner-1" }, { "device_type", "mobile" },
                { "device_name", "tour" } }));
    if (!signIn.isSuccess() || !signIn.data)
        return false;
    api.setAccessToken(json::lenientString(*signIn.data, "access_token"));
    return true;
}

// A group's information page as the seed's alice sees it; with `promotedBy`, that owner first
// makes alice an admin of the group.
bool groupInfo(ShellRun &run, const QString &chatId, const QString &name,
    const SeedAccount *promotedBy = nullptr)
{
    if (promotedBy) {
        ApiService owner;
        if (!signedInAs(owner, *promotedBy)
            || !test::await(owner.setAdmin(chatId, true, QString::fromUtf8(kAlice.id))).isSuccess())
            return false;
    }
    pushPage(run.app().screenContext(), Route::GroupInfo,
        { { QStringLiteral("chatId"), chatId }, { QStringLiteral("name"), name } });
    return run.waitForPage<GroupInfoScreen>() && waitUntil([&run] {
        auto *page = run.currentAs<GroupInfoScreen>();
        return page && !page->isLoading();
    });
}

bool groupInfoThen(ShellRun &run, const char *row)
{
    return groupInfo(run, QStringLiteral("g1"), QStringLiteral("Veyra 产品组"))
        && click(run.currentPage(), row);
}

// A picture the account uploads, in the full-window viewer.
bool pictureViewer(ShellRun &run)
{
    QImage picture(480, 320, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0xFF6B8F7E));
    painter.fillRect(QRect(120, 80, 240, 160), QColor(0xFFC4956A));
    painter.end();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("tour.png"));
    const ScreenContext &context = run.app().screenContext();
    if (!picture.save(file))
        return false;
    const ApiResponse uploaded = test::await(context.server->api->uploadImage(file));
    const std::optional<QString> url
        = uploaded.data ? json::lenientString(*uploaded.data, "media_url") : std::nullopt;
    if (!url)
        return false;
    const QCoro::Task<QVariant> unawaited
        = context.program->navigator->push(new PictureViewer(*context.media->pictures, *url));
    auto *viewer = run.currentAs<PictureViewer>();
    return viewer && waitUntil([viewer] { return viewer->pager()->hasPicture(); });
}

bool chatSearchWithHits(ShellRun &run)
{
    pushPage(run.app().screenContext(), Route::ChatSearch,
        { { QStringLiteral("chatId"), QStringLiteral("g1") },
            { QStringLiteral("title"), QStringLiteral("Veyra 产品组") } });
    auto *page = run.currentAs<ChatSearchScreen>();
    auto *field = page ? page->findChild<SearchField *>() : nullptr;
    auto *list = page ? page->findChild<PaintedListView *>() : nullptr;
    if (!field || !list)
        return false;
    field->setText(QStringLiteral("设计"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    return waitUntil([list] { return list->model()->rowCount() > 0; });
}

// The chat open with its composer in a state of the test's choosing.
bool composerIn(ShellRun &run, const QString &chatId, const std::function<void(ChatScreen &)> &set)
{
    if (!chat(run, chatId, QStringLiteral("Chat")))
        return false;
    auto *screen = run.currentAs<ChatScreen>();
    if (!screen || !waitUntil([screen] { return !screen->chat().isLoading(); }))
        return false;
    set(*screen);
    return true;
}

// The seed's clip playing on the chat's video page: the picture shows a frame past the first. The
// error view fails the shot.
bool videoPlaying(ShellRun &run)
{
    const ScreenContext &context = run.app().screenContext();
    const QCoro::Task<QVariant> unawaited
        = context.program->navigator->push(new VideoPage(context, VideoPageKind::chatMessage(),
            AppConfig::mediaUrl(QStringLiteral("/media/2025/03/demo-run.webm"))));
    auto *page = run.currentAs<VideoPage>();
    if (!page || !waitUntil([page] {
            const VideoPlayerView *view = page->view();
            return view->error().has_value()
                || (view->isInitialized() && view->controller()->positionMs() > 0);
        })
        || page->view()->error())
        return false;
    // Held at its first frame, so that every start of the program shows the same picture: the
    // seed's clip tells no duration, so the player seeks to its start only, and shows the frame
    // there a moment after the seek.
    VideoPlayerPort *player = page->view()->controller();
    auto *surface = page->findChild<QVideoWidget *>(QStringLiteral("videoPlayerSurface"));
    if (!surface)
        return false;
    const auto atStart = std::make_shared<bool>(false);
    const QMetaObject::Connection frames = QObject::connect(surface->videoSink(),
        &QVideoSink::videoFrameChanged, page, [atStart](const QVideoFrame &frame) {
            *atStart = frame.isValid() && frame.startTime() == 0;
        });
    player->pause();
    player->seek(0);
    const bool held = waitUntil([player, atStart] { return *atStart && !player->isPlaying(); });
    QObject::disconnect(frames);
    return held && test::settle();
}

// The engine's plugins the tour's pages use: the browser for the partner pages, trusting the tests'
// authority, and the video player for the seed's clip. Made in main, so that they end before the
// application does; each loads its library with its first page.
struct TourEngine
{
    TourEngine()
    {
        engine.registrarForPlugin(engine::WebViewPlugin::pluginName())->publish(&plugin);
        engine.registrarForPlugin(engine::VideoPlaybackPlugin::pluginName())->publish(&videos);
    }

    test::BrowserTrust trust { test::fixturePath(QStringLiteral("tls/ca.crt")) };
    QWidget engineView;
    engine::Engine engine { engine::EngineProject {}, &engineView };
    host::QtWebViewPlugin plugin { engine.registrarForPlugin(engine::WebViewPlugin::pluginName()),
        QStringLiteral(VEYRA_WEB_VIEW_LIBRARY) };
    host::QtVideoPlaybackPlugin videos { engine.registrarForPlugin(
                                             engine::VideoPlaybackPlugin::pluginName()),
        QStringLiteral(VEYRA_MEDIA_LIBRARY) };
};

// The partner container in the real engine, signed on through the program's own services:
// Kestrin signs on with a ticket and shows the local server's page; Halvo, without a partner
// grant, asks to sign in again. A page that shows another outcome than the one asked for fails
// the shot.
enum class PartnerOutcome
{
    SignedOn,
    AsksToSignIn,
};
bool partnerPage(ShellRun &run, const QString &product, PartnerOutcome expected)
{
    pushPage(run.app().screenContext(), Route::HalvoContainer,
        { { QStringLiteral("product"), product } });
    if (!isShown<HalvoContainerScreen>(run))
        return false;
    auto *page = run.currentAs<HalvoContainerScreen>();
    if (!waitUntil([page] { return page->error() || (page->webView() && !page->isLoading()); },
            std::chrono::seconds(120)))
        return false;
    const bool asExpected = expected == PartnerOutcome::SignedOn
        ? !page->error()
        : page->error() && page->needsRelogin();
    if (!asExpected)
        std::fprintf(stderr, "screens: the %s page shows \"%s\"\n", qPrintable(product),
            qPrintable(page->error().value_or(QStringLiteral("its content"))));
    return asExpected;
}

// The private chat with the recording overlay and the talk button shown as they are while the
// talk button is held.
bool recording(ShellRun &run, VoiceSlideAction action)
{
    if (!chat(run, QStringLiteral("p2"), QStringLiteral("王可欣")))
        return false;
    auto *screen = run.currentAs<ChatScreen>();
    if (!screen || !waitUntil([&] { return !screen->chat().isLoading(); }))
        return false;
    QList<double> levels;
    for (int i = 0; i < 24; ++i)
        levels << (i % 5) * 0.2 + (i > 18 ? 0.15 : 0.0);
    screen->composer().toggleVoiceMode();
    screen->voice().showRecordingState(levels, 12, action);
    return true;
}

// A text far longer than a bubble or a row shows: numbered lines, then a long paragraph, within
// `units` where the local server bounds the field.
QString longText(const QString &head, const QString &line, const QString &sentence,
    qsizetype units = std::numeric_limits<qsizetype>::max())
{
    QString text = head + u'\n';
    for (int i = 1; i <= 40; ++i)
        text += QStringLiteral("%1. ").arg(i) + line + u'\n';
    for (int i = 0; i < 500 && text.size() + sentence.size() <= units; ++i)
        text += sentence;
    return text;
}

// The merged-forward view of a card with a long title, a long link and a long text.
bool mergedViewOfLongTexts(ShellRun &run)
{
    const QVariantList items {
        QVariantMap { { "sender_name", "王可欣" }, { "content", "评审意见都在这里" },
            { "created_at", "2025-03-02T10:00:00Z" } },
        QVariantMap { { "sender_name", "Bob" },
            { "content",
                QStringLiteral("https://docs.example/review/2025/03/")
                    + QStringLiteral("design-proposal-for-the-new-onboarding-flow-v3-final-")
                          .repeated(4) },
            { "created_at", "2025-03-02T10:01:00Z" } },
        QVariantMap { { "sender_name", "Ann" },
            { "content",
                longText(QStringLiteral("会议纪要"), QStringLiteral("讨论了上线时间和回滚方案"),
                    QStringLiteral("后续的安排会在群里另行通知，请大家留意。")) },
            { "created_at", "2025-03-02T10:02:00Z" } },
    };
    QWidget *before = run.currentPage();
    pushPage(run.app().screenContext(), Route::MergedForward,
        { { QStringLiteral("title"),
              QStringLiteral("产品组与设计组关于新版引导流程的第三轮评审讨论记录汇总，")
                  .repeated(3) },
            { QStringLiteral("items"), items } });
    return waitUntil([&] { return run.currentPage() != before; });
}

// The hiking group's owner writes a long announcement; alice, a member, reads it.
bool longAnnouncement(ShellRun &run)
{
    ApiService owner;
    GroupInfoChanges changes;
    changes.announcement = longText(QStringLiteral("本周末爬山安排"),
        QStringLiteral("集合时间早上七点，地点地铁站 B 口"), QStringLiteral("请带好水和雨具，"),
        2000);
    if (!signedInAs(owner, test::kCarol)
        || !test::await(owner.updateGroupInfo(QStringLiteral("g2"), changes)).isSuccess()
        || !groupInfo(run, QStringLiteral("g2"), QStringLiteral("周末爬山小分队"))
        || !click(run.currentPage(), "announcementRow"))
        return false;
    return overlayShown(run, QStringLiteral("announcementDialog"));
}

// The announcement's editor over a text stored longer than the server now takes (written before
// the bound, or by another program): shown whole, its counter over, its save refused with a word.
bool announcementRefused(ShellRun &run, const QString &stored)
{
    if (!groupInfo(run, QStringLiteral("g2"), QStringLiteral("周末爬山小分队")))
        return false;
    const QCoro::Task<std::optional<QString>> unawaited
        = PromptDialog::askText(run.currentPage(), QStringLiteral("群公告"),
            { .hint = QStringLiteral("输入群公告..."),
                .prefill = stored,
                .bound = 2000,
                .multiLine = true,
                .counter = true,
                .lines = 6 },
            QStringLiteral("取消"), QStringLiteral("保存"));
    if (!overlayShown(run, QStringLiteral("promptDialog")))
        return false;
    QWidget *dialog = run.app().navigator()->overlay()->topOverlay();
    auto *field = dialog->findChild<VeyPlainTextEdit *>(QStringLiteral("promptField0"));
    if (!field)
        return false;
    return click(dialog, "confirmButton");
}

bool announcementOverTheBound(ShellRun &run)
{
    return announcementRefused(run,
        longText(QStringLiteral("本周末爬山安排"),
            QStringLiteral("集合时间早上七点，地点地铁站 B 口"), QStringLiteral("请带好水和雨具，"),
            2100));
}

// An announcement of ideographs and emoji just past the bound: its counter and its refusal
// count units, and say that an emoji counts two or more.
bool announcementOfEmojiOverTheBound(ShellRun &run)
{
    QString text = longText(QStringLiteral("本周末爬山安排🏔️"),
        QStringLiteral("集合时间早上七点，地点地铁站 B 口"), QStringLiteral("请带好水和雨具，"),
        1960);
    while (text.size() <= 2000)
        text += QStringLiteral("🎉");
    return announcementRefused(run, text);
}

// A stored text of a million characters: the refusal under it reads whole.
bool announcementFarOverTheBound(ShellRun &run)
{
    const QString sentence = QStringLiteral("请带好水和雨具，集合时间早上七点。");
    return announcementRefused(run, sentence.repeated(1'000'000 / sentence.size()));
}

// Carol posts a long text and comments on it at length; alice opens the post's detail.
bool longPostDetail(ShellRun &run)
{
    ApiService author;
    if (!signedInAs(author, test::kCarol))
        return false;
    const ApiResponse created = test::await(author.createMoment(
        longText(QStringLiteral("周末徒步小结"), QStringLiteral("沿着山脊走了六公里"),
            QStringLiteral("风景很好，下次还想再去。"), 2000),
        std::nullopt, std::nullopt, QStringLiteral("public"), std::nullopt));
    if (!created.isSuccess() || !created.data)
        return false;
    const MomentModel post = MomentModel::fromJson(*created.data);
    if (!test::await(author.commentMoment(post.id, QStringLiteral("补充一下路线：").repeated(70)))
             .isSuccess())
        return false;
    auto *page = new MomentDetailScreen(run.app().screenContext(), post);
    const QCoro::Task<QVariant> unawaited = run.app().navigator()->push(page);
    return waitUntil([page] { return !page->isLoading() && !page->comments().isEmpty(); })
        && test::settle();
}

// The update page of a version whose change log is long.
bool longChangelog(ShellRun &run)
{
    const UpdateOffer offer { .version = QStringLiteral("2.5.0"),
        .changelog = longText(QStringLiteral("本次更新"), QStringLiteral("修复了若干已知问题"),
            QStringLiteral("感谢大家的反馈，")),
        .packageUrl = QUrl(QStringLiteral("https://chat.example.com/files/Veyra-Setup.exe")) };
    UpdatePrompt::showUpdateDialog(
        run.currentPage(), offer, {}, [](const QUrl &) { return false; });
    return overlayShown(run, QStringLiteral("updateDialogPage"));
}

// The private chat after two voice messages: one from the other user, then the answer. Each
// start of the program finds the two sent once.
bool voiceMessages(ShellRun &run)
{
    ApiService &ours = *run.app().screenContext().server->api;
    const ApiResponse newest = test::await(ours.getHistory(QStringLiteral("p2"), 1));
    if (newest.data && newest.data->dump().find("/media/voice-17.m4a") != std::string::npos)
        return chat(run, QStringLiteral("p2"), QStringLiteral("王可欣"));
    // The other user, 王可欣, signed in on a client of her own.
    ApiService theirs;
    if (!signedInAs(theirs, test::kCarol))
        return false;
    for (const auto &[api, seconds] :
        { std::pair<ApiService *, int> { &theirs, 3 }, { &ours, 17 } }) {
        MessageSendFields fields;
        fields.mediaUrl = QStringLiteral("/media/voice-%1.m4a").arg(seconds);
        fields.audioDurationSeconds = seconds;
        if (!test::await(api->sendMessage(QStringLiteral("p2"), QStringLiteral("audio"), fields))
                 .isSuccess())
            return false;
    }
    return chat(run, QStringLiteral("p2"), QStringLiteral("王可欣"));
}

// Every screen of the program, in the order a user meets them. The languages end with the first
// one.
const Screen kScreens[] = {
    { "sign-in", Start::SignedOut, isShown<LoginScreen> },
    { "start-notices", Start::SignedOut, isShown<LoginScreen>, Shots::Themes, startNotices },
    { "registration", Start::SignedOut,
        [](ShellRun &run) { return pushed(run, Route::Register); } },
    { "already-running", Start::SignedOut,
        [](ShellRun &run) { return alreadyRunning(run, false); } },
    { "already-running-no-answer", Start::SignedOut,
        [](ShellRun &run) { return alreadyRunning(run, true); } },
    { "main", Start::SignedIn, [](ShellRun &run) { return onTab(run, MainScreen::Chats); },
        Shots::ThemesAndLarge },
    { "chat-group", Start::SignedIn,
        [](ShellRun &run) {
            return chat(run, QStringLiteral("g1"), QStringLiteral("Veyra 产品组"));
        },
        Shots::ThemesAndLarge },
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
        Shots::Themes, flashFirstLetter },
    { "contacts-add-friend", Start::SignedIn,
        [](ShellRun &run) {
            ContactsTab *tab = contactsShown(run);
            return tab && click(tab, "addFriendButton")
                && overlayShown(run, QStringLiteral("promptDialog"));
        } },
    { "contacts-friend-sheet", Start::SignedIn, friendSheet },
    // The remark and the tags, the tags a line that wraps over three lines.
    { "contacts-friend-note", Start::SignedIn,
        [](ShellRun &run) {
            if (!friendSheet(run)
                || !click(run.app().navigator()->overlay()->topOverlay(), "remarkEntry")
                || !overlayShown(run, QStringLiteral("friendNoteDialog")))
                return false;
            auto *tags
                = run.app().navigator()->overlay()->topOverlay()->findChild<QPlainTextEdit *>(
                    QStringLiteral("tagsField"));
            if (!tags)
                return false;
            tags->setPlainText(
                QStringLiteral("大学同学、旅行、摄影、篮球、friends、读书会、").repeated(4));
            return true;
        } },
    { "main-moments", Start::SignedIn,
        [](ShellRun &run) { return onTab(run, MainScreen::Moments); } },
    { "main-groups", Start::SignedIn,
        [](ShellRun &run) { return onTab(run, MainScreen::Groups); } },
    { "main-me", Start::SignedIn, [](ShellRun &run) { return onTab(run, MainScreen::Me); } },
    { "update-page-long", Start::SignedIn, longChangelog },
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
    { "settings-sound", Start::SignedIn,
        [](ShellRun &run) {
            return settingsSheet(run, "soundRow", QStringLiteral("soundSheet"));
        } },
    { "settings-background", Start::SignedIn,
        [](ShellRun &run) {
            return settingsSheet(run, "backgroundRow", QStringLiteral("backgroundSheet"));
        } },
    { "console-stats", Start::Operator,
        [](ShellRun &run) { return consoleTab(run, AdminScreen::Stats); } },
    { "console-users", Start::Operator,
        [](ShellRun &run) { return consoleTab(run, AdminScreen::Users); } },
    { "console-new-user-refused", Start::Operator, newUserRefused },
    { "console-messages", Start::Operator,
        [](ShellRun &run) { return consoleTab(run, AdminScreen::Messages); } },
    { "console-reports", Start::Operator,
        [](ShellRun &run) { return consoleTab(run, AdminScreen::Reports); } },
    { "console-config", Start::Operator,
        [](ShellRun &run) { return consoleTab(run, AdminScreen::Config); } },
    { "console-tools", Start::Operator,
        [](ShellRun &run) { return consoleTab(run, AdminScreen::ContentTools); } },
    { "console-chats", Start::Operator,
        [](ShellRun &run) { return consolePage(run, Route::AdminChats); } },
    { "console-chat-messages", Start::Operator,
        [](ShellRun &run) {
            return consolePage(run, Route::AdminChatMessages,
                { { QStringLiteral("chatId"), QStringLiteral("g1") },
                    { QStringLiteral("chatName"), QStringLiteral("Veyra 产品组") } });
        } },
    { "console-pictures", Start::Operator,
        [](ShellRun &run) {
            return consolePage(run, Route::AdminMedia, { { QStringLiteral("isVideo"), false } });
        } },
    { "console-traces", Start::Operator,
        [](ShellRun &run) { return consolePage(run, Route::AdminMediaTraces); } },
    { "console-media-delete", Start::Operator,
        [](ShellRun &run) { return consolePage(run, Route::AdminMediaDelete); } },
    // An empty batch is refused before anything is sent: the console's failure view.
    { "console-media-delete-failed", Start::Operator,
        [](ShellRun &run) {
            if (!consolePage(run, Route::AdminMediaDelete)
                || !click(run.currentPage(), "archiveButton"))
                return false;
            QWidget *page = run.currentPage();
            return waitUntil([page] {
                auto *failure = page->findChild<QWidget *>(QStringLiteral("adminFailureCard"));
                return failure && failure->isVisible();
            });
        } },
    // An address nothing holds: the empty view of a query that found nothing.
    { "console-traces-none", Start::Operator,
        [](ShellRun &run) {
            if (!consolePage(run, Route::AdminMediaTraces,
                    { { QStringLiteral("initialMediaUrl"), QStringLiteral("/media/none.jpg") } }))
                return false;
            auto *page = run.currentAs<AdminMediaTracesScreen>();
            return page && waitUntil([page] { return !page->isLoading(); });
        } },
    { "console-insights", Start::Operator,
        [](ShellRun &run) { return consolePage(run, Route::AdminInsights); } },
    { "message-center-operator", Start::Operator,
        [](ShellRun &run) { return consolePage(run, Route::MessageCenter); } },
    { "message-center-consults", Start::Operator, [](ShellRun &run) { return centerTab(run, 1); } },
    { "message-center-receipts", Start::Operator, [](ShellRun &run) { return centerTab(run, 2); } },
    // Message actions.
    { "actions-sheet", Start::SignedIn,
        [](ShellRun &run) {
            ChatScreen *screen = chatChoosing(run, 1);
            if (!screen)
                return false;
            const QString id = *screen->chat().selectedIds().begin();
            screen->chat().setSelecting(false);
            startDetached(screen->actions().showActions(id), QStringLiteral("tour"));
            return overlayShown(run, QStringLiteral("messageActionsSheet"));
        } },
    { "actions-sheet-recall", Start::SignedIn, actionsWithRecall },
    { "actions-report", Start::SignedIn, reportDialog },
    { "chat-paste-cut", Start::SignedIn,
        [](ShellRun &run) {
            if (!chat(run, QStringLiteral("p2"), QStringLiteral("王可欣")))
                return false;
            pasteOverTheComposer(run);
            return true;
        },
        Shots::Themes, pasteOverTheComposer },
    { "group-announcement-over", Start::SignedIn, announcementOverTheBound },
    { "group-announcement-huge", Start::SignedIn, announcementFarOverTheBound },
    { "group-announcement-emoji", Start::SignedIn, announcementOfEmojiOverTheBound },
    { "actions-multi-select", Start::SignedIn,
        [](ShellRun &run) { return chatChoosing(run, 3) != nullptr; } },
    { "actions-forward-picker", Start::SignedIn,
        [](ShellRun &run) {
            ChatScreen *screen = chatChoosing(run, 2);
            if (!screen)
                return false;
            startDetached(
                screen->actions().forwarding()._forwardSelected(), QStringLiteral("tour"));
            return overlayShown(run, QStringLiteral("forwardPicker"));
        } },
    // Chat bubbles and the merged-forward view.
    { "bubbles-chat", Start::SignedIn, chatOfEveryKind },
    { "bubbles-pending-picture", Start::SignedIn, pendingPicture },
    { "bubbles-merged", Start::SignedIn, mergedView },
    { "bubbles-merged-long", Start::SignedIn, mergedViewOfLongTexts },
    { "bubbles-own-reply", Start::SignedIn, ownReplies },
    { "bubbles-own-links", Start::SignedIn, ownLinks },
    { "bubbles-costly-texts", Start::SignedIn, costlyTexts },
    // Profiles, private chat information, the group card and new friends.
    { "profile-user", Start::SignedIn,
        [](ShellRun &run) {
            pushPage(run.app().screenContext(), Route::UserProfile,
                { { QStringLiteral("userId"), QStringLiteral("u1003") } });
            return run.waitForPage<UserProfileScreen>();
        } },
    { "profile-private-info", Start::SignedIn,
        [](ShellRun &run) {
            pushPage(run.app().screenContext(), Route::PrivateInfo,
                { { QStringLiteral("chatId"), QStringLiteral("p2") },
                    { QStringLiteral("title"), QStringLiteral("王可欣") },
                    { QStringLiteral("peerId"), QStringLiteral("u1003") } });
            return run.waitForPage<PrivateInfoScreen>();
        } },
    { "profile-group-card", Start::SignedIn,
        [](ShellRun &run) {
            pushPage(run.app().screenContext(), Route::GroupProfile,
                { { QStringLiteral("chatId"), QStringLiteral("g1") },
                    { QStringLiteral("name"), QStringLiteral("Veyra 产品组") } });
            return run.waitForPage<GroupProfileScreen>();
        } },
    { "profile-new-friends", Start::SignedIn,
        [](ShellRun &run) { return pushed(run, Route::NewFriends); } },
    // Moments
    { "moments-feed", Start::SignedIn, [](ShellRun &run) { return momentsShown(run) != nullptr; } },
    { "moments-detail", Start::SignedIn, [](ShellRun &run) { return momentPage(run, false); } },
    { "moments-pager", Start::SignedIn, [](ShellRun &run) { return momentPage(run, true); } },
    // Last among the moments: it adds a post.
    { "moments-detail-long", Start::SignedIn, longPostDetail },
    { "moments-editor-pictures", Start::SignedIn,
        [](ShellRun &run) { return momentEditor(run, false); } },
    { "moments-editor-video", Start::SignedIn,
        [](ShellRun &run) { return momentEditor(run, true); } },
    // Group information.
    { "group-info-owner", Start::SignedIn,
        [](ShellRun &run) {
            return groupInfo(run, QStringLiteral("g1"), QStringLiteral("Veyra 产品组"));
        } },
    { "group-info-member", Start::SignedIn,
        [](ShellRun &run) {
            return groupInfo(run, QStringLiteral("g2"), QStringLiteral("周末爬山小分队"));
        } },
    { "group-manage", Start::SignedIn,
        [](ShellRun &run) {
            return groupInfoThen(run, "manageRow") && run.waitForPage<GroupManageScreen>();
        } },
    { "group-qr", Start::SignedIn,
        [](ShellRun &run) {
            return groupInfoThen(run, "qrRow")
                && overlayShown(run, QStringLiteral("groupQrDialog"));
        } },
    // A member's announcement dialog; the hiking group keeps the long announcement.
    { "group-announcement-long", Start::SignedIn, longAnnouncement },
    // Last among the group pages: it makes alice an admin of the hiking group for good.
    { "group-info-admin", Start::SignedIn,
        [](ShellRun &run) {
            return groupInfo(run, QStringLiteral("g2"), QStringLiteral("周末爬山小分队"), &kCarol);
        } },
    // Opening media and searching in a chat.
    { "open-picture-viewer", Start::SignedIn, pictureViewer },
    { "open-video", Start::SignedIn, videoPlaying, Shots::Themes, {}, false, true },
    { "open-chat-search", Start::SignedIn, chatSearchWithHits },
    // Composer.
    { "composer-reply", Start::SignedIn,
        [](ShellRun &run) {
            return composerIn(run, QStringLiteral("p2"), [](ChatScreen &screen) {
                if (!screen.chat().messages().isEmpty())
                    screen.startReply(screen.chat().messages().constFirst());
                screen.composer().field()->setPlainText(QStringLiteral("好的，我下午看一下"));
            });
        } },
    { "composer-mention", Start::SignedIn,
        [](ShellRun &run) {
            return composerIn(run, QStringLiteral("g1"), [](ChatScreen &screen) {
                waitUntil([&screen] { return screen.chat().isGroupChat(); });
                screen.composer().field()->setFocus();
                QTest::keyClicks(screen.composer().field(), QStringLiteral("@"));
            }) && overlayShown(run, QStringLiteral("bottomSheet"));
        } },
    { "composer-emoji", Start::SignedIn,
        [](ShellRun &run) {
            return composerIn(run, QStringLiteral("p2"),
                [](ChatScreen &screen) { screen.composer().togglePanel(Composer::Panel::Emoji); });
        } },
    { "composer-plus", Start::SignedIn,
        [](ShellRun &run) {
            return composerIn(run, QStringLiteral("p2"),
                [](ChatScreen &screen) { screen.composer().togglePanel(Composer::Panel::Plus); });
        } },
    // Multi-select and full screen take the whole composer area away, open reply and draft too.
    { "composer-multi-select-reply", Start::SignedIn,
        [](ShellRun &run) {
            return composerIn(run, QStringLiteral("p2"), [](ChatScreen &screen) {
                if (screen.chat().messages().isEmpty())
                    return;
                screen.startReply(screen.chat().messages().constFirst());
                screen.composer().field()->setPlainText(QStringLiteral("好的，我下午看一下"));
                screen.chat().startSelecting(screen.chat().messages().constFirst().id);
            });
        } },
    { "composer-fullscreen-draft", Start::SignedIn,
        [](ShellRun &run) {
            return composerIn(run, QStringLiteral("p2"), [](ChatScreen &screen) {
                screen.composer().field()->setPlainText(QStringLiteral("写到一半的草稿"));
                screen.setFullscreen(true);
            });
        } },
    // Partner pages and diagnostics
    { "embed-partner", Start::SignedIn,
        [](ShellRun &run) {
            return partnerPage(run, QStringLiteral("kestrin"), PartnerOutcome::SignedOn);
        } },
    { "embed-partner-signed-out", Start::SignedIn,
        [](ShellRun &run) {
            return partnerPage(run, QStringLiteral("halvo"), PartnerOutcome::AsksToSignIn);
        },
        Shots::Themes, {}, true },
    { "embed-diagnostics", Start::SignedIn,
        [](ShellRun &run) {
            pushPage(run.app().screenContext(), Route::ConnectionDiagnostic);
            // Shot once the sound's settings are read: its test button is enabled then.
            return isShown<ConnectionDiagnosticScreen>(run) && waitUntil([&run] {
                auto *page = run.currentAs<ConnectionDiagnosticScreen>();
                auto *test = page->findChild<QWidget *>(QStringLiteral("testRingButton"));
                return !page->isLoading() && test && test->isEnabled();
            });
        } },
    // Voice notes.
    { "voice-overlay-send", Start::SignedIn,
        [](ShellRun &run) { return recording(run, VoiceSlideAction::none); } },
    { "voice-overlay-cancel", Start::SignedIn,
        [](ShellRun &run) { return recording(run, VoiceSlideAction::cancelUp); } },
    { "voice-overlay-text", Start::SignedIn,
        [](ShellRun &run) { return recording(run, VoiceSlideAction::toText); } },
    { "voice-bubbles", Start::SignedIn, voiceMessages },
    // Bots, favorites and codes.
    { "social-bots", Start::SignedIn, [](ShellRun &run) { return botsShown(run) != nullptr; } },
    { "social-bots-guide", Start::SignedIn,
        [](ShellRun &run) {
            return click(botsShown(run), "guideButton")
                && overlayShown(run, QStringLiteral("botGuideDialog"));
        } },
    { "social-favorites", Start::SignedIn,
        [](ShellRun &run) {
            if (!pushed(run, Route::Favorites))
                return false;
            auto *page = qobject_cast<FavoritesScreen *>(run.currentPage());
            return page && waitUntil([page] { return !page->isLoading(); });
        } },
    { "social-scan", Start::SignedIn, [](ShellRun &run) { return pushed(run, Route::QrScan); } },
    { "social-my-code", Start::SignedIn,
        [](ShellRun &run) { return pushed(run, Route::QrMyCode); } },
    // Theme and language switched while the pages are built, as a user switches them.
    { "live-settings", Start::SignedIn, [](ShellRun &run) { return switchedLive(run); },
        Shots::Live },
    { "live-main", Start::SignedIn,
        [](ShellRun &run) { return mainAfterLiveSwitch(run, MainScreen::Chats); }, Shots::Live },
    { "live-me", Start::SignedIn,
        [](ShellRun &run) { return mainAfterLiveSwitch(run, MainScreen::Me); }, Shots::Live },
    { "live-actions-sheet", Start::SignedIn, actionsAfterLiveSwitch, Shots::Live },
    { "live-video", Start::SignedIn,
        [](ShellRun &run) {
            return videoPlaying(run) && switchedLive(run) && backFromSettings(run);
        },
        Shots::Live },
    { "live-en-settings", Start::SignedIn,
        [](ShellRun &run) { return switchedLive(run, AppLang::en); }, Shots::Live },
    { "live-en-main", Start::SignedIn,
        [](ShellRun &run) { return mainAfterLiveSwitch(run, MainScreen::Chats, AppLang::en); },
        Shots::Live },
    // One's own contact cards, and search hits of texts of several lines in both searches.
    { "bubbles-own-card", Start::SignedIn, ownContactCards },
    { "search-lines-chat", Start::SignedIn,
        [](ShellRun &run) {
            return multiLineHits(run, Route::ChatSearch,
                { { QStringLiteral("chatId"), QStringLiteral("p2") },
                    { QStringLiteral("title"), QStringLiteral("王可欣") } });
        } },
    { "search-lines-global", Start::SignedIn,
        [](ShellRun &run) { return multiLineHits(run, Route::GlobalSearch, {}); } },
    { "device-sheet", Start::SignedInLast, desktopPeerSheet },
    // The lock stays: it comes last.
    { "device-lock", Start::SignedInLast, lockedFromPhone },
};

// Where the picture of a screen switched to a theme live differs from the picture of the same
// screen with the program started in that theme. Drawing the same widgets twice gives the same
// pixels, so whatever differs is a colour the switch left behind, unless it is the blending of an
// edge: a pixel counts when one of its channels is off by more than a twentieth of the range and
// a neighbour of it is off too. A colour left behind covers at least a stroke of an icon or a
// letter, never a lone pixel.
struct LiveDifference
{
    qsizetype pixels = 0;
    QRect bounds;
    QImage marked; // the live picture faded, the differing pixels in magenta
};

LiveDifference liveDifference(const QImage &started, const QImage &live)
{
    LiveDifference difference;
    if (started.size() != live.size()) {
        difference.pixels = qsizetype(live.width()) * live.height();
        difference.bounds = live.rect();
        difference.marked = live;
        return difference;
    }
    constexpr int kChannelTolerance = 255 / 20;
    const QImage a = started.convertToFormat(QImage::Format_RGB32);
    const QImage b = live.convertToFormat(QImage::Format_RGB32);
    const int width = a.width();
    const int height = a.height();
    std::vector<bool> off(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = rowA[x];
            const QRgb q = rowB[x];
            off[size_t(y) * size_t(width) + size_t(x)]
                = std::max({ std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                      std::abs(qBlue(p) - qBlue(q)) })
                > kChannelTolerance;
        }
    }
    const auto isOff = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height
            && off[size_t(y) * size_t(width) + size_t(x)];
    };
    difference.marked = b;
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(difference.marked.scanLine(y));
        for (int x = 0; x < width; ++x) {
            bool counts = false;
            if (isOff(x, y)) {
                for (int dy = -1; dy <= 1 && !counts; ++dy) {
                    for (int dx = -1; dx <= 1 && !counts; ++dx)
                        counts = (dx != 0 || dy != 0) && isOff(x + dx, y + dy);
                }
            }
            if (counts) {
                ++difference.pixels;
                difference.bounds |= QRect(x, y, 1, 1);
                row[x] = qRgb(255, 0, 255);
            } else {
                const int grey = 160 + qGray(row[x]) * 95 / 255;
                row[x] = qRgb(grey, grey, grey);
            }
        }
    }
    return difference;
}

// The program's clock in the tour: the time stands still at the tour's start, so that what a
// page shows of it (the last heartbeat and its age) is the same in every start of the program;
// timers run in real time.
class StillClock final : public Clock
{
public:
    QDateTime now() const override { return m_now; }
    std::unique_ptr<ClockTimer> startTimer(
        std::chrono::milliseconds interval, bool repeating, std::function<void()> callback) override
    {
        return Clock::system().startTimer(interval, repeating, std::move(callback));
    }

private:
    const QDateTime m_now = QDateTime::currentDateTime();
};

// Whether a text field is on show in the window: a field lays its text out anew when the theme
// changes under it.
bool holdsTextField(const QWidget &window)
{
    const QList<QWidget *> widgets = window.findChildren<QWidget *>();
    return std::any_of(widgets.begin(), widgets.end(), [](const QWidget *widget) {
        return widget->isVisible()
            && (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
                || qobject_cast<const QPlainTextEdit *>(widget));
    });
}

// Which part of the tour runs.
enum class Pictures
{
    Every,
    // Only the live switch to dark against the start in dark, of the screens that show a text
    // field: what the build runs.
    FieldsSwitched,
};

class Tour
{
public:
    // Only the screens whose name starts with the prefix, when one is given.
    Tour(const QString &folder, const QString &prefix, Pictures pictures)
        : m_folder(folder)
        , m_prefix(prefix)
        , m_part(pictures)
    { }

    bool run()
    {
        bool ok = true;
        for (Start start :
            { Start::SignedOut, Start::SignedIn, Start::Operator, Start::SignedInLast }) {
            const auto wanted = [&](const Screen &screen) {
                return screen.start == start
                    && QString::fromLatin1(screen.name).startsWith(m_prefix);
            };
            if (std::none_of(std::begin(kScreens), std::end(kScreens), wanted))
                continue;
            begin(start);
            for (const Screen &screen : kScreens) {
                if (wanted(screen))
                    ok = shoot(screen) && ok;
            }
            end();
        }
        return ok;
    }

private:
    // The local server and the install, signed in as the start asks; each shot starts the program
    // anew against them.
    void begin(Start start)
    {
        m_start = start;
        m_fixture = std::make_unique<DevServerFixture>();
        m_install = std::make_unique<Install>();
        if (start == Start::Operator)
            m_install->storeSignIn(kAdmin);
        else if (start != Start::SignedOut)
            m_install->storeSignIn(kAlice);
        m_sounds = std::make_unique<NotificationSoundService>(m_install->prefs());
        m_backdrops = std::make_unique<ChatBackdropStore>(m_install->prefs(),
            m_pictures.filePath(QStringLiteral("backgrounds")), m_install->clock);
    }

    // The program started in that theme and the first language, on its first page.
    bool launch(Brightness theme)
    {
        stop();
        // What one shot typed or chose to reply to is no part of the next.
        DraftStore::clearAll(m_install->prefs());
        if (!m_install->prefs().setBool(DisplayChoices::kDarkModeKey, theme == Brightness::Dark)
            || !m_install->prefs().setString(DisplayChoices::kLanguageKey, QStringLiteral("zh")))
            return false;
        m_run = std::make_unique<ShellRun>(*m_install);
        m_run->system.sounds = m_sounds.get();
        m_run->system.ringtones = []() -> QCoro::Task<QList<QVariantMap>> { co_return {}; };
        m_run->backdrops = m_backdrops.get();
        m_run->system.pickImage
            = [](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        // The version the program set at start, as the program reads it.
        m_run->system.version = programSystemServices(m_clock).version;
        m_run->clock = &m_clock;
        m_run->start().resize(1280, 720);
        if (m_start == Start::SignedOut)
            return m_run->waitForPage<LoginScreen>();
        // A locked desktop shows its lock over a list that does not load.
        return m_run->waitForPage<MainScreen>() && waitUntil([this] {
            auto *chats = m_run->currentPage()->findChild<ChatsTab *>();
            const auto *lock = m_run->app().findChild<DeviceLockOverlay *>();
            return (chats && chats->rows()->rowCount() > 0) || (lock && lock->isVisible());
        });
    }

    // The program closed, with nothing left on its way to the server.
    void stop()
    {
        // A request still on its way would leave its task suspended for ever.
        if (m_fixture)
            m_fixture->settle();
        m_run.reset();
    }

    void end()
    {
        stop();
        m_backdrops.reset();
        m_sounds.reset();
        m_install.reset();
        m_fixture.reset();
    }

    // The program started in the theme, the screen brought up in it.
    bool shown(const Screen &screen, Brightness theme)
    {
        if (!launch(theme)) {
            std::fprintf(stderr, "screens: the program did not start for %s\n", screen.name);
            return false;
        }
        if (!screen.show(*m_run)) {
            std::fprintf(stderr, "screens: %s did not come up\n", screen.name);
            return false;
        }
        return true;
    }

    bool shoot(const Screen &screen)
    {
        const bool fieldsSwitched = m_part == Pictures::FieldsSwitched;
        // The build's comparison leaves out the screens that switch by themselves, and the clip.
        if (fieldsSwitched && (screen.shots == Shots::Live || screen.playsClip))
            return true;
        if (screen.shots == Shots::Live)
            return shown(screen, Brightness::Light) && save(screen, "live").has_value();
        if (!shown(screen, Brightness::Dark))
            return false;
        if (fieldsSwitched && !holdsTextField(m_run->app()))
            return true;
        const std::optional<QImage> started = save(screen, "dark");
        if (!shown(screen, Brightness::Light))
            return false;
        bool ok = save(screen, "light").has_value() && started;
        DisplayChoices &display = m_run->state().display();
        display.setThemeMode(Brightness::Dark);
        const std::optional<QImage> live = save(screen, "dark-live");
        ok = live && started && sameAsStarted(screen, *started, *live) && ok;
        display.setThemeMode(Brightness::Light);
        if (screen.shots == Shots::ThemesAndLarge && !fieldsSwitched) {
            const int standard = display.fontSizeLevel();
            display.setFontSizeLevel(VeyTheme::fontSizeLevels().last().level);
            ok = save(screen, "large").has_value() && ok;
            display.setFontSizeLevel(standard);
        }
        return ok;
    }

    // The screen switched to dark live against the screen started in dark.
    bool sameAsStarted(const Screen &screen, const QImage &started, const QImage &live)
    {
        const LiveDifference difference = liveDifference(started, live);
        if (difference.pixels == 0)
            return true;
        const QString file = QDir(m_folder).filePath(
            QStringLiteral("%1-dark-diff.png").arg(QString::fromLatin1(screen.name)));
        difference.marked.save(file);
        const QRect &at = difference.bounds;
        std::fprintf(stderr,
            "screens: %s switched to dark differs from its start in dark: %lld pixels within "
            "%dx%d at (%d, %d), marked in %s\n",
            screen.name, static_cast<long long>(difference.pixels), at.width(), at.height(), at.x(),
            at.y(), qPrintable(file));
        return false;
    }

    std::optional<QImage> save(const Screen &screen, const char *variant)
    {
        // Pictures arrive after the first paint, and a new theme fades in over the old one: wait
        // until nothing is left to load or draw. Transient notices (the tray hint) are no part of
        // a screen. Pictures are read and decoded on the loader's own threads, which settling
        // does not see, and reach their views from the event loop.
        VeyraApp &app = m_run->app();
        app.grab();
        QThreadPool &decoding = MediaPictureLoader::decodingThreads();
        const auto picturesLoaded = [&decoding] {
            const MediaPictureLoader &pictures = MediaPictureLoader::process();
            return pictures.requestsInFlight() == 0 && pictures.decodesUnderWay() == 0
                && decoding.activeThreadCount() == 0;
        };
        m_fixture->settle();
        for (int round = 0; round < 5 && !picturesLoaded(); ++round) {
            decoding.waitForDone(10000);
            m_fixture->settle();
        }
        waitUntil([&app] {
            const QWidget *fade = app.findChild<QWidget *>(QStringLiteral("themeFadeOverlay"));
            return !fade || !fade->isVisible();
        });
        if (NoticeHost *notices = NoticeHost::of(app.navigator()))
            notices->hideNotice();
        // What slides or fades in for a while (a selection's highlight, a switch) is shot at its
        // end, so that every picture of a screen shows the same frame.
        waitUntil([&app] {
            const QList<QAbstractAnimation *> animations = app.findChildren<QAbstractAnimation *>();
            return std::none_of(
                animations.begin(), animations.end(), [](const QAbstractAnimation *animation) {
                    return animation->state() == QAbstractAnimation::Running
                        && animation->loopCount() >= 0;
                });
        });
        // The pointer rests off the window, so no row shows its hover colour.
        QCursor::setPos(app.screen()->geometry().bottomRight());
        if (screen.again) {
            screen.again(*m_run);
            test::settle();
        }
        test::settle();
        if (const QWidget *error = shownErrorView(app); error && !screen.showsError) {
            std::fprintf(stderr, "screens: %s shows %s where content belongs\n", screen.name,
                qPrintable(error->objectName()));
            return std::nullopt;
        }
        const QString file = QDir(m_folder).filePath(
            QStringLiteral("%1-%2.png")
                .arg(QString::fromLatin1(screen.name), QString::fromLatin1(variant)));
        // A video draws into a window of its own, which a widget's grab leaves black: a page
        // holding one is taken from the screen.
        const QList<QWidget *> widgets = app.findChildren<QWidget *>();
        const bool embedsWindow
            = std::any_of(widgets.begin(), widgets.end(), [](const QWidget *widget) {
                  return widget->inherits("QWindowContainer") && widget->isVisible();
              });
        const QPixmap picture = embedsWindow ? app.screen()->grabWindow(app.winId()) : app.grab();
        if (!picture.save(file)) {
            std::fprintf(stderr, "screens: could not write %s\n", qPrintable(file));
            return std::nullopt;
        }
        std::printf("%s\n", qPrintable(file));
        return picture.toImage();
    }

    QString m_folder;
    QString m_prefix;
    Pictures m_part;
    Start m_start = Start::SignedOut;
    StillClock m_clock;
    std::unique_ptr<DevServerFixture> m_fixture;
    std::unique_ptr<Install> m_install;
    QTemporaryDir m_pictures;
    std::unique_ptr<NotificationSoundService> m_sounds;
    std::unique_ptr<ChatBackdropStore> m_backdrops;
    std::unique_ptr<ShellRun> m_run;
};

} // namespace

int main(int argc, char *argv[])
{
    // The browser engine's sandbox refuses to start as root, as the tour may run.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The GStreamer backend's video surface does not start under a virtual display, so the video
    // page would only show its error; the FFmpeg backend plays the seed's clip there.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication application(argc, argv);
    host::setProgramVersion();
    // A focused field's caret would be caught on or off by chance, and the shot started in dark
    // would differ from the one switched to dark; a caret that does not blink is always drawn.
    QApplication::setCursorFlashTime(0);
    TourEngine plugins;
    QStringList arguments = QApplication::arguments().mid(1);
    const bool fieldsSwitched = arguments.removeAll(QStringLiteral("--fields-switched")) > 0;
    const QString folder = arguments.value(0, QStringLiteral("screens"));
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "screens: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    Tour tour(
        folder, arguments.value(1), fieldsSwitched ? Pictures::FieldsSwitched : Pictures::Every);
    return tour.run() ? 0 : 1;
}
