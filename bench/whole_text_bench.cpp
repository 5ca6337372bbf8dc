// The pages where a text is read whole, each given a text of 1,000,000 characters from another
// account, signed in against the local server run as a program of its own:
// - a member's "群公告" dialog of a group whose announcement is that long;
// - the detail page of a post that long, with a comment as long as the local server takes;
// - the update page whose change log is that long (the offer as the update check hands it over);
// - the merged-forward view of a card whose text message is that long.
// The text holds what long texts hold: thousands of short lines, a paragraph of 200,000
// characters, an address of 50,000 characters without a blank, emoji, flags and families of joined
// emoji, a letter under 3,000 combining marks. Each page is opened anew five times, and each time
// scrolled from its top to its end a page a frame; judged by the medians of its longest frames
// opening it (until it is painted and has settled) and scrolling it, against a budget of 100 ms.
// How far the page reaches (the height its scrolling runs over) tells whether the whole text is
// there. Then each page stands open, untouched, for 20 s, given that text and given a short one:
// the CPU time the program spends meanwhile, against the start-up bench's budget for an idle
// screen (2 clock ticks per 20 s). An editor is given what the server keeps: the announcement
// editor of a group the reader owns is opened on an announcement as long as the server keeps one,
// of the same text and of the costliest to lay out (joined emoji, flags, emoji with skin tones,
// letters under combining marks, ideographs, in one paragraph); each opening is also typed into at
// its start and at its end, a key a frame, each in place of a character (the field is full and
// takes no more). Run through scripts/bench, in a Release build, on a display. Arguments name the
// pages to run ("announcement", "post", "changelog", "merged", "idle", "editor"); none runs them
// all.

#include "app/screens/shell_harness.h"
#include "bench_support.h"
#include "devserver/field_bounds.h"
#include "devserver/state_builder.h"
#include "models/moment_model.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/merged/merged_forward_screen.h"
#include "screens/chat/open/open_chat.h"
#include "screens/group/group_info_screen.h"
#include "screens/main/main_screen.h"
#include "screens/moments/moment_detail_screen.h"
#include "screens/routes.h"
#include "screens/screen_context.h"
#include "screens/update/update_prompt.h"
#include "server_process.h"
#include "support/long_text.h"
#include "support/settle.h"
#include "theme/theme.h"
#include "veyra_app.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/multi_line_field.h"
#include "widgets/navigator.h"
#include "widgets/overlay_layer.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace veyra;
using namespace veyra::test;
using namespace veyra::bench;

namespace {

constexpr qsizetype kTextLength = 1000000;
// The local server takes no longer comment.
constexpr qsizetype kCommentLength = 500;
constexpr int kRounds = 5;
constexpr double kFrameLimitMs = 100;
constexpr SeedAccount kReader { "u0", "reader", "reader-pass-1" };
const QString kGroup = QStringLiteral("g-notice");
// Groups the reader owns, so the announcement opens in its editor: the long text, and the costly
// one.
const QString kEditedGroup = QStringLiteral("g-edit");
const QString kCostlyGroup = QStringLiteral("g-edit-costly");
const QString kMergedChat = QStringLiteral("p-merged");
const QString kPost = QStringLiteral("wm1");
const QString kEnd = QStringLiteral("全文完 END");
// The same pages given a short text.
const QString kShortGroup = QStringLiteral("g-short");
const QString kShortMergedChat = QStringLiteral("p-short");
const QString kShortPost = QStringLiteral("wm2");
const QString kShortText = QStringLiteral("本群公告：周五下午三点开会。\n请准时参加。");

// The text every page is given, kTextLength characters, ending in kEnd.
QString wholeText()
{
    const QString paragraph = QStringLiteral(
        "明天上午十点在三楼会议室讨论这个方案，请大家提前看一下附件里的材料，有问题随时在群里说。"
        "The draft is in the shared folder, see section 4.2 for the numbers. ");
    QString address = QStringLiteral("https://docs.example/share/");
    for (int i = 0; address.size() < 50000; ++i)
        address += QChar(i % 36 < 26 ? u'a' + i % 36 : u'0' + i % 36 - 26);
    QString marks = QStringLiteral("a");
    for (int i = 0; i < 3000; ++i)
        marks += QChar(0x0301 + i % 16);
    QString text = QStringLiteral("全文开始\n") + numberedLines(2000) + u'\n'
        + repeatedTo(paragraph, 200000) + u'\n' + address + u'\n'
        + repeatedTo(
            QStringLiteral("😀😃🙂👍🏽❤️🇨🇳🇺🇸👨‍👩‍👧‍👦 "),
            30000)
        + u'\n' + marks + u'\n';
    for (int block = 0; text.size() < kTextLength; ++block)
        text += numberedLines(500, 2001 + block * 500) + u'\n' + repeatedTo(paragraph, 20000)
            + u'\n';
    // What is cut off lies among ideographs and letters: no character is cut in half.
    text.truncate(kTextLength - kEnd.size() - 1);
    return text + u'\n' + kEnd;
}

// The chat's last message becomes a merged card whose second item is the text.
void setMergedCard(Json &chat, const QString &text)
{
    Json &card = chat["messages"].back();
    card.erase("media_url");
    card["card_payload"] = Json { { "title", "Writer" },
        { "items",
            Json::array({ Json { { "sender_name", "Writer" }, { "content_type", "text" },
                              { "content", "先看这个" }, { "created_at", "2026-01-01T08:00:00Z" } },
                Json { { "sender_name", "Writer" }, { "content_type", "text" },
                    { "content", json::fromQString(text) },
                    { "created_at", "2026-01-01T08:01:00Z" } } }) } };
}

// The pages of the short text: a group, a chat with a merged card and a post with a comment.
void addShortPages(devserver::StateBuilder &builder)
{
    builder.group(
        kShortGroup, QStringLiteral("短公告群"), { QStringLiteral("u1"), QStringLiteral("u0") });
    builder.privateChat(kShortMergedChat, QStringLiteral("u0"), QStringLiteral("u1"));
    builder.message(
        kShortMergedChat, QStringLiteral("u1"), QStringLiteral("merged"), QString(), false);
    builder.moment(
        Json { { "id", kShortPost.toStdString() }, { "user_id", "u1" }, { "visibility", "public" },
            { "content", json::fromQString(kShortText) }, { "created_at", "2026-01-01T07:00:00Z" },
            { "comments",
                Json::array({ Json { { "id", "wc2" }, { "user_id", "u1" },
                    { "content", json::fromQString(kShortText) },
                    { "created_at", "2026-01-01T07:30:00Z" } } }) } });
}

void setShortTexts(Json &seed)
{
    for (Json &chat : seed["chats"]) {
        const QString id = json::toQString(chat.at("id"));
        if (id == kShortGroup)
            chat["announcement"] = json::fromQString(kShortText);
        else if (id == kShortMergedChat)
            setMergedCard(chat, kShortText);
    }
}

// An announcement as long as the server keeps one, of what costs most to lay out, in one
// paragraph.
QString costlyText()
{
    const QString unit
        = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"
                         "\U0001F1E8\U0001F1F3\U0001F1FA\U0001F1F8\U0001F44D\U0001F3FD"
                         "\U0001F600\u2764\uFE0Fe\u0301\u0302\u0303\u0304中文字");
    return unit.repeated(devserver::kMaxAnnouncementLength / unit.size());
}

Json contentSeed(const QString &text)
{
    devserver::StateBuilder builder;
    builder.user(QStringLiteral("u0"), QStringLiteral("reader"), QStringLiteral("reader-pass-1"),
        QStringLiteral("Reader"));
    builder.user(QStringLiteral("u1"), QStringLiteral("writer"), QStringLiteral("writer-pass-1"),
        QStringLiteral("Writer"));
    builder.friends(QStringLiteral("u0"), QStringLiteral("u1"));
    // The writer owns the group: the reader, a member, reads the announcement.
    builder.group(kGroup, QStringLiteral("通知群"), { QStringLiteral("u1"), QStringLiteral("u0") });
    builder.group(
        kEditedGroup, QStringLiteral("编辑群"), { QStringLiteral("u0"), QStringLiteral("u1") });
    builder.group(
        kCostlyGroup, QStringLiteral("表情群"), { QStringLiteral("u0"), QStringLiteral("u1") });
    builder.privateChat(kMergedChat, QStringLiteral("u0"), QStringLiteral("u1"));
    builder.message(kMergedChat, QStringLiteral("u1"), QStringLiteral("merged"), QString(), false);
    builder.moment(
        Json { { "id", kPost.toStdString() }, { "user_id", "u1" }, { "visibility", "public" },
            { "content", json::fromQString(text) }, { "created_at", "2026-01-01T08:00:00Z" },
            { "comments",
                Json::array({ Json { { "id", "wc1" }, { "user_id", "u1" },
                    { "content", json::fromQString(text.left(kCommentLength)) },
                    { "created_at", "2026-01-01T09:00:00Z" } } }) } });
    addShortPages(builder);
    Json seed = builder.seed();
    for (Json &chat : seed["chats"]) {
        const QString id = json::toQString(chat.at("id"));
        if (id == kGroup)
            chat["announcement"] = json::fromQString(text);
        if (id == kEditedGroup)
            chat["announcement"] = json::fromQString(text.left(devserver::kMaxAnnouncementLength));
        if (id == kCostlyGroup)
            chat["announcement"] = json::fromQString(costlyText());
        if (id != kMergedChat)
            continue;
        setMergedCard(chat, text);
    }
    setShortTexts(seed);
    return seed;
}

// One page's figures: the medians of its rounds, and how far its scrolling reached.
struct Figures
{
    double openMs = -1;
    double scrollMs = -1;
    int frames = 0;
    int reachPx = 0;
};

struct Scroll
{
    double longestMs = 0;
    int frames = 0;
    int reachPx = 0;
};

// Scrolled from its top to its end a page a frame, each frame painted, until its end holds: the
// longest frame, the stretches between the frames and the settling after them included.
Scroll scrollByPages(QAbstractScrollArea *area)
{
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(0);
    spinFor(200);
    Scroll scroll;
    BlockWatch watch;
    watch.start();
    for (int still = 0; still < 3;) {
        const int before = bar->value();
        bar->setValue(before + bar->pageStep());
        area->viewport()->repaint();
        QCoreApplication::processEvents();
        ++scroll.frames;
        // At the end, until what came in sight last has been laid out and measured.
        still = bar->value() == before ? still + 1 : 0;
    }
    spinFor(300);
    scroll.longestMs = watch.stop();
    scroll.reachPx = bar->maximum() + bar->pageStep();
    return scroll;
}

// The rounds of one page: each opens it (measured until it is painted and has settled), scrolls
// the area it is read in, and closes it.
Figures rounds(ShellRun &run, const std::function<QWidget *()> &open,
    const std::function<QAbstractScrollArea *(QWidget *)> &area,
    const std::function<void(QWidget *)> &close)
{
    std::vector<double> opens;
    std::vector<double> scrolls;
    Figures figures;
    for (int round = 0; round < kRounds; ++round) {
        BlockWatch watch;
        watch.start();
        QWidget *page = open();
        if (!page)
            return {};
        run.app().repaint();
        spinFor(300);
        opens.push_back(watch.stop());
        QAbstractScrollArea *reading = area(page);
        if (!reading)
            return {};
        const Scroll scroll = scrollByPages(reading);
        scrolls.push_back(scroll.longestMs);
        figures.frames = scroll.frames;
        figures.reachPx = scroll.reachPx;
        close(page);
        settle();
    }
    std::sort(opens.begin(), opens.end());
    std::sort(scrolls.begin(), scrolls.end());
    figures.openMs = percentile(opens, 0.5);
    figures.scrollMs = percentile(scrolls, 0.5);
    return figures;
}

QWidget *topOverlayNamed(ShellRun &run, const QString &name)
{
    QWidget *shown = nullptr;
    spinUntil([&] {
        QWidget *top = run.app().navigator()->overlay()->topOverlay();
        shown = top && top->objectName() == name && top->isVisible() ? top : nullptr;
        return shown != nullptr;
    });
    return shown;
}

void clickChild(QWidget *parent, const char *name)
{
    if (auto *button = parent->findChild<QPushButton *>(QLatin1String(name)))
        QTest::mouseClick(button, Qt::LeftButton);
}

// The group's page, loaded; none when it did not come.
GroupInfoScreen *showGroup(ShellRun &run, const QString &groupId)
{
    pushPage(run.app().screenContext(), Route::GroupInfo,
        { { QStringLiteral("chatId"), groupId }, { QStringLiteral("name"), groupId } });
    auto *group = run.currentAs<GroupInfoScreen>();
    if (!group || !spinUntil([group] { return !group->isLoading() && group->info(); }))
        return nullptr;
    settle();
    return group;
}

// The chat, its messages loaded; none when it did not come.
ChatScreen *showChat(ShellRun &run, const QString &chatId)
{
    pushPage(run.app().screenContext(), Route::Chat,
        { { QStringLiteral("chatId"), chatId }, { QStringLiteral("title"), chatId } });
    auto *chat = run.currentAs<ChatScreen>();
    if (!chat || !spinUntil([chat] {
            return !chat->chat().isLoading() && !chat->chat().messages().isEmpty();
        }))
        return nullptr;
    settle();
    return chat;
}

void leavePage(ShellRun &run)
{
    run.app().navigator()->pop();
    settle();
}

void closeAnnouncement(QWidget *dialog)
{
    clickChild(dialog, "closeButton");
}

void closeUpdatePage(QWidget *page)
{
    clickChild(page, "laterButton");
}

// Closes a page pushed on the navigator.
std::function<void(QWidget *)> popOf(ShellRun &run)
{
    return [&run](QWidget *) { run.app().navigator()->pop(); };
}

// A member's announcement dialog, from the group's page.
QWidget *openAnnouncement(ShellRun &run, GroupInfoScreen *group)
{
    auto *row = group->findChild<QWidget *>(QStringLiteral("announcementRow"));
    if (!row)
        return nullptr;
    QTest::mouseClick(row, Qt::LeftButton);
    return topOverlayNamed(run, QStringLiteral("announcementDialog"));
}

QWidget *openPost(ShellRun &run, const QString &postId)
{
    MomentModel post;
    post.id = postId;
    post.user.id = QStringLiteral("u1");
    auto *page = new MomentDetailScreen(run.app().screenContext(), post);
    const QCoro::Task<QVariant> unawaited = run.app().navigator()->push(page);
    return spinUntil([page] { return !page->isLoading(); }) ? page : nullptr;
}

// The update page, for an offer whose change log is the text (as the update check hands it over).
QWidget *openUpdatePage(ShellRun &run, const QString &text)
{
    const UpdateOffer offer { .version = QStringLiteral("9.9.0"),
        .changelog = text,
        .packageUrl = QUrl(QStringLiteral("https://127.0.0.1/files/Veyra-Setup.exe")) };
    UpdatePrompt::showUpdateDialog(
        run.currentPage(), offer, {}, [](const QUrl &) { return false; });
    return topOverlayNamed(run, QStringLiteral("updateDialogPage"));
}

// The merged-forward view of the chat's merged card.
QWidget *openMerged(ShellRun &run, ChatScreen *chat)
{
    Q_EMIT chat->cardOpened(chat->chat().messages().constFirst().id);
    return spinUntil([&run] { return run.currentAs<MergedForwardScreen>() != nullptr; })
        ? run.currentPage()
        : nullptr;
}

Figures announcementDialog(ShellRun &run)
{
    GroupInfoScreen *group = showGroup(run, kGroup);
    if (!group)
        return {};
    const Figures figures = rounds(
        run, [&run, group] { return openAnnouncement(run, group); },
        [](QWidget *dialog) { return dialog->findChild<QScrollArea *>(); }, closeAnnouncement);
    leavePage(run);
    return figures;
}

Figures postDetail(ShellRun &run)
{
    return rounds(
        run, [&run] { return openPost(run, kPost); },
        [](QWidget *page) {
            return page->findChild<QScrollArea *>(QStringLiteral("detailScroll"));
        },
        popOf(run));
}

Figures updatePage(ShellRun &run, const QString &text)
{
    return rounds(
        run, [&run, &text] { return openUpdatePage(run, text); },
        [](QWidget *page) {
            return page->findChild<QScrollArea *>(QStringLiteral("changelogScroll"));
        },
        closeUpdatePage);
}

Figures mergedView(ShellRun &run)
{
    ChatScreen *chat = showChat(run, kMergedChat);
    if (!chat)
        return {};
    const Figures figures = rounds(
        run, [&run, chat] { return openMerged(run, chat); },
        [](QWidget *page) {
            return page->findChild<PaintedListView *>(QStringLiteral("mergedForwardList"));
        },
        popOf(run));
    leavePage(run);
    return figures;
}

// How long a page stands open untouched, and what it may spend meanwhile: the start-up bench's
// budget for an idle screen, 0.02 s of CPU per 20 s, in the kernel's clock ticks.
constexpr int kIdleSeconds = 20;
constexpr int kSettleSeconds = 5;
constexpr double kIdleBudgetSeconds = 0.02;

// The ticks spent while what is shown stands untouched for kIdleSeconds, once it has settled
// and what opening it asked of the server has been answered.
long idleTicks()
{
    settle();
    stayIdle(kSettleSeconds);
    const long before = cpuTicks();
    stayIdle(kIdleSeconds);
    return cpuTicks() - before;
}

// The ticks of a page left open: opened, left alone, closed. -1 when it did not open.
long idleOpen(const std::function<QWidget *()> &open, const std::function<void(QWidget *)> &close)
{
    QWidget *page = open();
    if (!page)
        return -1;
    const long ticks = idleTicks();
    close(page);
    settle();
    return ticks;
}

long idleAnnouncement(ShellRun &run, const QString &groupId)
{
    GroupInfoScreen *group = showGroup(run, groupId);
    if (!group)
        return -1;
    const long ticks
        = idleOpen([&run, group] { return openAnnouncement(run, group); }, closeAnnouncement);
    leavePage(run);
    return ticks;
}

long idleMerged(ShellRun &run, const QString &chatId)
{
    ChatScreen *chat = showChat(run, chatId);
    if (!chat)
        return -1;
    const long ticks = idleOpen([&run, chat] { return openMerged(run, chat); }, popOf(run));
    leavePage(run);
    return ticks;
}

// Each page left open with the long text and with a short one, and the main screen alone as
// the page beneath them all.
bool reportIdle(ShellRun &run, const QString &text)
{
    struct Row
    {
        const char *page;
        std::function<long()> ticks;
    };
    const std::vector<Row> rows {
        { "a member's announcement dialog, two lines",
            [&run] { return idleAnnouncement(run, kShortGroup); } },
        { "a member's announcement dialog, 1,000,000 characters",
            [&run] { return idleAnnouncement(run, kGroup); } },
        { "the update page, a change log of two lines",
            [&run] {
                return idleOpen(
                    [&run] { return openUpdatePage(run, kShortText); }, closeUpdatePage);
            } },
        { "the update page, a change log of 1,000,000 characters",
            [&run, &text] {
                return idleOpen(
                    [&run, &text] { return openUpdatePage(run, text); }, closeUpdatePage);
            } },
        { "a post's detail page, two lines",
            [&run] { return idleOpen([&run] { return openPost(run, kShortPost); }, popOf(run)); } },
        { "a post's detail page, 1,000,000 characters",
            [&run] { return idleOpen([&run] { return openPost(run, kPost); }, popOf(run)); } },
        { "the merged-forward view, a text of two lines",
            [&run] { return idleMerged(run, kShortMergedChat); } },
        { "the merged-forward view, a text of 1,000,000 characters",
            [&run] { return idleMerged(run, kMergedChat); } },
    };
    const long budget = std::lround(kIdleBudgetSeconds * double(sysconf(_SC_CLK_TCK)));
    std::printf("idle CPU, the main screen alone: %ld ticks per %d s\n", idleTicks(), kIdleSeconds);
    bool ok = true;
    for (const Row &row : rows) {
        const long ticks = row.ticks();
        if (ticks < 0) {
            std::printf("idle CPU, %s: did not open\n", row.page);
            ok = false;
            continue;
        }
        std::printf("idle CPU, %s: %ld ticks per %d s (budget %ld)\n", row.page, ticks,
            kIdleSeconds, budget);
        ok = ticks <= budget && ok;
    }
    return ok;
}

// The announcement editor's figures: the medians of its rounds.
struct EditorFigures
{
    double openMs = -1;
    double scrollMs = -1;
    double typeMs = -1;
    int frames = 0;
    int reachPx = 0;
    qsizetype held = 0;
};

// Ideographs typed a frame each where the cursor is put, each in place of the character beside it
// (a text past its bound may be edited, not grown) and committed by the input method as Chinese
// is typed, the field painted after each: the longest frame.
double typeInto(QPlainTextEdit *field, QTextCursor::MoveOperation where)
{
    constexpr int kKeys = 20;
    field->setFocus();
    field->moveCursor(where);
    spinFor(100);
    BlockWatch watch;
    watch.start();
    for (int i = 0; i < kKeys; ++i) {
        field->moveCursor(where == QTextCursor::Start ? QTextCursor::NextCharacter
                                                      : QTextCursor::PreviousCharacter,
            QTextCursor::KeepAnchor);
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("字"));
        QCoreApplication::sendEvent(field, &typed);
        field->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    spinFor(300);
    return watch.stop();
}

// The owner taps the announcement's row of the group: the editor opens (measured until it is
// painted and has settled), its field is scrolled end to end a page a frame, typed into at its
// start and at its end, and the editor is cancelled.
EditorFigures announcementEditor(ShellRun &run, const QString &groupId)
{
    pushPage(run.app().screenContext(), Route::GroupInfo,
        { { QStringLiteral("chatId"), groupId }, { QStringLiteral("name"), groupId } });
    auto *group = run.currentAs<GroupInfoScreen>();
    if (!group || !spinUntil([group] { return !group->isLoading() && group->info(); }))
        return {};
    settle();
    std::vector<double> opens;
    std::vector<double> scrolls;
    std::vector<double> typings;
    EditorFigures figures;
    for (int round = 0; round < kRounds; ++round) {
        auto *row = group->findChild<QWidget *>(QStringLiteral("announcementRow"));
        if (!row)
            return {};
        BlockWatch watch;
        watch.start();
        QTest::mouseClick(row, Qt::LeftButton);
        QWidget *dialog = topOverlayNamed(run, QStringLiteral("promptDialog"));
        if (!dialog)
            return {};
        run.app().repaint();
        spinFor(300);
        opens.push_back(watch.stop());
        auto *field = dialog->findChild<QPlainTextEdit *>(QStringLiteral("promptField0"));
        if (!field)
            return {};
        figures.held = static_cast<VeyPlainTextEdit *>(field)->fieldBound()->length();
        const Scroll scroll = scrollByPages(field);
        scrolls.push_back(scroll.longestMs);
        figures.frames = scroll.frames;
        figures.reachPx = scroll.reachPx;
        typings.push_back(
            std::max(typeInto(field, QTextCursor::Start), typeInto(field, QTextCursor::End)));
        clickChild(dialog, "cancelButton");
        settle();
    }
    run.app().navigator()->pop();
    settle();
    std::sort(opens.begin(), opens.end());
    std::sort(scrolls.begin(), scrolls.end());
    std::sort(typings.begin(), typings.end());
    figures.openMs = percentile(opens, 0.5);
    figures.scrollMs = percentile(scrolls, 0.5);
    figures.typeMs = percentile(typings, 0.5);
    return figures;
}

bool reportEditor(const char *text, const EditorFigures &figures)
{
    if (figures.openMs < 0) {
        std::printf("%s: did not open\n", text);
        return false;
    }
    std::printf(
        "%s: longest frame opening it %.1f ms, scrolling it end to end a page a frame "
        "%.1f ms (%d frames over %d px), typing a key a frame in place of a character at its "
        "start and at its end %.1f ms (the field holds %lld units; medians of %d; limit "
        "%.0f)\n",
        text, figures.openMs, figures.scrollMs, figures.frames, figures.reachPx, figures.typeMs,
        static_cast<long long>(figures.held), kRounds, kFrameLimitMs);
    return figures.openMs <= kFrameLimitMs && figures.scrollMs <= kFrameLimitMs
        && figures.typeMs <= kFrameLimitMs;
}

bool report(const char *page, const Figures &figures)
{
    if (figures.openMs < 0) {
        std::printf("%s: did not open\n", page);
        return false;
    }
    std::printf("%s: longest frame opening it %.1f ms, scrolling it end to end a page a frame "
                "%.1f ms (%d frames over %d px; medians of %d; limit %.0f)\n",
        page, figures.openMs, figures.scrollMs, figures.frames, figures.reachPx, kRounds,
        kFrameLimitMs);
    return figures.openMs <= kFrameLimitMs && figures.scrollMs <= kFrameLimitMs;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    VeyTheme::prepareApplication();
    QStringList only;
    for (int i = 1; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    const auto runs = [&only](const char *page) {
        return only.isEmpty() || only.contains(QLatin1String(page));
    };
    const QString text = wholeText();
    ServerProcess server(contentSeed(text));
    Install install;
    install.storeSignIn(kReader);
    ShellRun run(install);
    run.start().resize(1280, 720);
    if (!run.waitForPage<MainScreen>(std::chrono::seconds(60))) {
        std::fprintf(stderr, "whole text benchmark: the main screen did not come\n");
        return 1;
    }
    settle();

    bool ok = true;
    if (runs("announcement"))
        ok = report("group announcement of 1,000,000 characters, a member's dialog",
                 announcementDialog(run))
            && ok;
    if (runs("post"))
        ok = report("post of 1,000,000 characters, the detail page", postDetail(run)) && ok;
    if (runs("changelog"))
        ok = report("change log of 1,000,000 characters, the update page", updatePage(run, text))
            && ok;
    if (runs("merged"))
        ok = report(
                 "text message of 1,000,000 characters, the merged-forward view", mergedView(run))
            && ok;
    if (runs("idle"))
        ok = reportIdle(run, text) && ok;
    if (runs("editor")) {
        ok = reportEditor("group announcement as long as the server keeps one, the owner's editor",
                 announcementEditor(run, kEditedGroup))
            && ok;
        ok = reportEditor("group announcement as long as the server keeps one, of emoji, flags "
                          "and marks, the owner's editor",
                 announcementEditor(run, kCostlyGroup))
            && ok;
    }
    std::printf("whole text benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
