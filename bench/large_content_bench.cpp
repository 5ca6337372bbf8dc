// Pages whose content is large, signed in against the local server run as a program of its own,
// so that its work is neither the program's frames nor its memory. Each is judged by the longest
// time the interface stops (the event loop's longest gap):
// - the information page of a group of 2,000 members: opening it (the median of five openings'
//   longest frames) and scrolling it end to end (the quietest of three scrolls);
// - a chat of texts of 3,000 to 5,000 characters each: opening it (from the push until its first
//   page is painted, the median of seven openings);
// - a merged card of 100,000 items, sent by the other side (curl, another program again), arriving
//   in the open chat: the longest frame and the peak of the resident memory over what it was
//   before, until the chat shows it and the conversation list has taken it.
// And the hostile pages, each opened anew five times and judged by the median of its longest
// frames, opening it (until its first page is painted and has settled) and then scrolling it end
// to end, against a budget of 100 ms:
// - a bot's chat holding a text of 10,000 lines, a text of 100,000 characters and a notification
//   card whose title is 1,000,000 characters;
// - a chat holding a file whose name is one word of 50,000 characters;
// - the message center over bot texts whose first lines and machine codes are 100,000 characters
//   long, from a bot whose name is as long;
// - the moments tab's first visit (once, as the main screen keeps the tab) over posts of
//   100,000-character texts by authors with hostile names, then its scroll;
// - a chat of texts as long as the server takes them (5,000 UTF-16 units) that cost the most to
//   lay out: emoji joiner chains (one character as the user sees it), texts of several chains,
//   separate emoji, flags, CJK and letters under piles of combining marks.
// And moving between screens while that hostile content is on the server, signed in as an
// operator whose badge counts the message center: what the interface's thread spends on each move
// (its processor time from the move until the work the move set going, throttled or not, is done,
// less what that stretch costs with nothing moving; the median of five) against 100 ms, and the
// longest frame of it:
// - opening a plain chat and leaving it;
// - opening the message center, switching between its tabs, scrolling each tab's list down and
//   back up (the longest frame of those against 50 ms), and leaving it.
// Run through scripts/bench, in a Release build, on a display. Arguments name the parts to run
// ("group", "texts", "card", "bot", "file", "center", "moments", "emoji", "moves"); none runs them
// all. The hostile pages' content is on the local server only while one of them runs, so the other
// pages' figures are taken without it.

#include "app/screens/shell_harness.h"
#include "bench_support.h"
#include "config.h"
#include "devserver/state_builder.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/group/group_info_screen.h"
#include "screens/main/main_screen.h"
#include "screens/message_center/message_center_model.h"
#include "screens/message_center/message_center_screen.h"
#include "screens/moments/moments_screen.h"
#include "screens/routes.h"
#include "screens/screen_context.h"
#include "server_process.h"
#include "services/websocket_connection.h"
#include "support/settle.h"
#include "theme/theme.h"
#include "utils/preference_store.h"
#include "veyra_app.h"
#include "widgets/controls/tab_bar.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/navigator.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace veyra;
using namespace veyra::test;
using namespace veyra::bench;

namespace {

constexpr int kMembers = 2000;
constexpr double kGroupFrameLimitMs = 50;
constexpr int kGroupOpenRounds = 5;
constexpr int kScrollRounds = 3;
constexpr int kLongTexts = 120;
constexpr int kLongOpenRounds = 7;
constexpr double kLongOpenLimitMs = 100;
constexpr int kCardItems = 100000;
constexpr double kArrivalLimitMs = 100;
constexpr double kArrivalMemoryLimitMiB = 50;
constexpr int kBotLines = 10000;
constexpr int kBotTextLength = 100000;
constexpr int kCardTitleLength = 1000000;
constexpr int kFileNameLength = 50000;
constexpr int kCenterFieldLength = 100000;
constexpr int kHostilePosts = 12;
constexpr int kHostileRounds = 5;
constexpr double kHostileFrameLimitMs = 100;
constexpr int kMoveRounds = 5;
constexpr double kMoveLimitMs = 100;
constexpr double kMoveFrameLimitMs = 50;
// Long enough for a throttled recount of the message center (3 s after the one before) to run.
constexpr int kMoveSettleMs = 3500;
constexpr SeedAccount kOwner { "u0", "owner", "owner-pass-1" };
const QString kGroup = QStringLiteral("g-large");
const QString kLongChat = QStringLiteral("p-long");
const QString kCardChat = QStringLiteral("p-card");
const QString kBotChat = QStringLiteral("p-bot");
const QString kFileChat = QStringLiteral("p-file");
const QString kCenterChat = QStringLiteral("p-center");
const QString kEmojiChat = QStringLiteral("p-emoji");
// The longest text the local server takes, in UTF-16 units.
constexpr int kServerTextLimit = 5000;
constexpr int kEmojiRounds = 10;

// A paragraph of a long message; the texts repeat it to their length.
const QString kParagraph = QStringLiteral(
    "明天上午十点在三楼会议室讨论这个方案，请大家提前看一下附件里的材料，有问题随时在群里说。"
    "The draft is in the shared folder, see section 4.2 for the numbers. ");

QString longText(int index)
{
    const int length = 3000 + (index * 977) % 2001;
    QString text;
    for (int paragraph = 1; text.size() < length; ++paragraph)
        text += kParagraph + (paragraph % 4 == 0 ? QStringLiteral("\n") : QString());
    text.truncate(length);
    return text;
}

// The paragraph repeated to that many characters.
QString paragraphs(int length)
{
    QString text;
    while (text.size() < length)
        text += kParagraph;
    text.truncate(length);
    return text;
}

// One word of that many characters: letters and digits without a blank.
QString oneWord(int length)
{
    QString word;
    word.reserve(length);
    for (int i = 0; word.size() < length; ++i)
        word += QChar(i % 36 < 26 ? u'a' + i % 36 : u'0' + i % 36 - 26);
    return word;
}

// One emoji joiner chain of that many units: a single character as the user sees it.
QString joinerChain(int units)
{
    static const QStringList people
        = { QStringLiteral("👩"), QStringLiteral("👨"), QStringLiteral("👧"), QStringLiteral("👦") };
    QString chain = people.first();
    for (int i = 1; chain.size() + 3 <= units; ++i)
        chain += QChar(0x200D) + people[i % people.size()];
    return chain;
}

// Texts of that many units made of the pieces, one after another, none cut.
QString repeatedPieces(const QStringList &pieces, int units)
{
    QString text;
    for (int i = 0; text.size() + pieces[i % pieces.size()].size() <= units; ++i)
        text += pieces[i % pieces.size()];
    return text;
}

// What another person may send that costs the most to lay out, each as long as the server takes.
QStringList costlyTexts()
{
    QStringList chains;
    for (int i = 0; i < 16; ++i)
        chains << joinerChain(300) + QLatin1Char(' ');
    // Emoji as a group member pastes them, none of them drawn by a font's plain glyph.
    QStringList emoji;
    for (const char32_t c : { 0x1F970, 0x1F929, 0x1F973, 0x1F923, 0x1F917, 0x1F914, 0x1F92F,
             0x1F97A, 0x1F91D, 0x1F64C, 0x1F44D, 0x1F44F, 0x1F525, 0x1F4AF, 0x1F389, 0x1F382,
             0x1F339, 0x2728, 0x1F680, 0x1F4AA, 0x1F91E, 0x1F979, 0x1F64F, 0x1F496, 0x1F31F,
             0x1F308, 0x1F388, 0x1F381, 0x1F924, 0x1F92A, 0x1F911, 0x1F920, 0x1F47B, 0x1F47D,
             0x1F916, 0x1F436, 0x1F984, 0x1F355, 0x1F354, 0x1F37A, 0x26BD, 0x1F3C0 })
        emoji << QString::fromUcs4(&c, 1);
    const QStringList flags = { QStringLiteral("🇨🇳"), QStringLiteral("🇯🇵"), QStringLiteral("🇺🇸"),
        QStringLiteral("🇩🇪"), QStringLiteral("🇫🇷"), QStringLiteral("🇰🇷") };
    QStringList ideographs;
    for (char16_t c = 0x4E00; c < 0x4E00 + 200; ++c)
        ideographs << QString(QChar(c));
    QString pile = QStringLiteral("Z");
    for (int i = 0; i < 99; ++i)
        pile += QChar(0x0300 + i % 0x70);
    // Oldest first: the chat opens on what costs the most.
    QStringList texts;
    for (int round = 0; round < kEmojiRounds; ++round) {
        texts << (round % 2 ? repeatedPieces(ideographs, kServerTextLimit)
                            : repeatedPieces({ pile }, kServerTextLimit))
              << repeatedPieces(flags, kServerTextLimit) << repeatedPieces(chains, kServerTextLimit)
              << repeatedPieces(emoji, kServerTextLimit) << repeatedPieces(emoji, kServerTextLimit)
              << joinerChain(kServerTextLimit);
    }
    return texts;
}

// What the hostile pages show, from bots and other people, added to the seed.
void addHostileContent(devserver::StateBuilder &builder)
{
    builder.user(QStringLiteral("b1"), QStringLiteral("robot"), QStringLiteral("robot-pass-1"),
        QStringLiteral("构建机器人"));
    builder.botChat(kBotChat, QStringLiteral("u0"), QStringLiteral("b1"));
    QStringList lines;
    for (int i = 1; i <= kBotLines; ++i)
        lines << QStringLiteral("第 %1 行：构建步骤完成，耗时 %2 秒").arg(i).arg(i % 60);
    builder.message(kBotChat, QStringLiteral("b1"), lines.join(QLatin1Char('\n')));
    builder.message(kBotChat, QStringLiteral("b1"), paragraphs(kBotTextLength));
    builder.message(kBotChat, QStringLiteral("b1"), QStringLiteral("card"), QString(), false);

    builder.privateChat(kFileChat, QStringLiteral("u0"), QStringLiteral("u1"));
    builder.message(kFileChat, QStringLiteral("u1"), QStringLiteral("请看附件"));
    builder.message(kFileChat, QStringLiteral("u1"), QStringLiteral("file"),
        oneWord(kFileNameLength) + QStringLiteral(".pdf"), false);

    const QString huge = paragraphs(kCenterFieldLength);
    builder.user(
        QStringLiteral("b2"), QStringLiteral("helpdesk"), QStringLiteral("helpdesk-pass-1"), huge);
    builder.botChat(kCenterChat, QStringLiteral("u0"), QStringLiteral("b2"));
    builder.message(kCenterChat, QStringLiteral("b2"),
        QStringLiteral("📥 权限开通申请：") + huge + QStringLiteral("\n申请编号 #0045"));
    builder.message(kCenterChat, QStringLiteral("b2"),
        QStringLiteral("💬 用户咨询：") + huge + QStringLiteral("\n机器码 ")
            + oneWord(kCenterFieldLength));
    builder.message(kCenterChat, QStringLiteral("b2"), QStringLiteral("✅ 任务完成：") + huge);

    builder.privateChat(kEmojiChat, QStringLiteral("u0"), QStringLiteral("u1"));
    for (const QString &text : costlyTexts())
        builder.message(kEmojiChat, QStringLiteral("u1"), text);

    const QStringList names = hostileNames(paragraphs(kCenterFieldLength));
    for (qsizetype i = 0; i < names.size(); ++i)
        builder.user(QStringLiteral("h%1").arg(i), QStringLiteral("hostile%1").arg(i),
            QStringLiteral("hostile-pass-1"), names[i]);
    for (int n = 0; n < kHostilePosts; ++n) {
        builder.moment(Json { { "id", QStringLiteral("hm%1").arg(n).toStdString() },
            { "user_id", QStringLiteral("h%1").arg(n % names.size()).toStdString() },
            { "visibility", "public" },
            { "content", json::fromQString(paragraphs(kBotTextLength)) },
            { "created_at",
                QDateTime(QDate(2026, 1, 1), QTime(8, 0))
                    .addSecs(600 * n)
                    .toString(Qt::ISODate)
                    .toStdString() } });
    }
}

// The card of the bot's chat: a notification whose title is a million characters.
void addHostileCard(Json &seed)
{
    for (Json &chat : seed["chats"]) {
        if (json::toQString(chat.at("id")) != kBotChat)
            continue;
        Json &card = chat["messages"].back();
        card.erase("media_url");
        card["card_payload"] = Json { { "kind", "notify" },
            { "title", json::fromQString(paragraphs(kCardTitleLength)) },
            { "desc", json::fromQString(paragraphs(2000)) }, { "btn", "查看" },
            { "url", "/consult/patient/1" } };
    }
}

devserver::StateBuilder contentState()
{
    devserver::StateBuilder builder;
    builder.user(QStringLiteral("u0"), QStringLiteral("owner"), QStringLiteral("owner-pass-1"),
        QStringLiteral("Owner"));
    builder.user(QStringLiteral("u1"), QStringLiteral("li"), QStringLiteral("li-pass-1"),
        QStringLiteral("Li Hua"));
    QStringList members { QStringLiteral("u0"), QStringLiteral("u1") };
    for (int i = members.size(); i < kMembers; ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        builder.user(id, QStringLiteral("member%1").arg(i), QStringLiteral("member-pass-1"),
            QStringLiteral("群成员%1").arg(i));
        members << id;
    }
    builder.group(kGroup, QStringLiteral("大群"), members);
    builder.privateChat(kLongChat, QStringLiteral("u0"), QStringLiteral("u1"));
    for (int i = 0; i < kLongTexts; ++i)
        builder.message(
            kLongChat, i % 2 ? QStringLiteral("u0") : QStringLiteral("u1"), longText(i));
    builder.privateChat(kCardChat, QStringLiteral("u0"), QStringLiteral("u1"));
    builder.message(kCardChat, QStringLiteral("u1"), QStringLiteral("开始"));
    return builder;
}

Json contentSeed(bool hostile)
{
    devserver::StateBuilder builder = contentState();
    if (!hostile)
        return builder.seed();
    addHostileContent(builder);
    Json seed = builder.seed();
    addHostileCard(seed);
    return seed;
}

// Items as short as a card of that many can hold and still come in one push frame.
Json mergedCard()
{
    Json items = Json::array();
    for (int i = 0; i < kCardItems; ++i) {
        items.push_back(Json { { "sender_name", "成员" + std::to_string(i % 50) },
            { "content", "第" + std::to_string(i) + "条" } });
    }
    return Json { { "title", "群聊" }, { "items", std::move(items) } };
}

// curl against the local server, trusting its test authority; what it was asked to keep, or none
// when it failed.
std::optional<QByteArray> curl(const ServerProcess &server, const QString &path,
    const QStringList &extra, QProcess *running = nullptr)
{
    QProcess own;
    QProcess &process = running ? *running : own;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("curl"),
        QStringList { QStringLiteral("--silent"), QStringLiteral("--show-error"),
            QStringLiteral("--fail"), QStringLiteral("--cacert"),
            fixturePath(QStringLiteral("tls/ca.crt")), QStringLiteral("-H"),
            QStringLiteral("Content-Type: application/json") }
            + extra
            + QStringList { QStringLiteral("https://%1/veyra/api%2").arg(server.host(), path) });
    if (running)
        return QByteArray();
    if (!spinUntil([&] { return process.state() == QProcess::NotRunning; })
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

template<typename Page> Page *open(ShellRun &run, Route route, const QVariantMap &arguments)
{
    pushPage(run.app().screenContext(), route, arguments);
    return run.currentAs<Page>();
}

void pop(ShellRun &run)
{
    run.app().navigator()->pop();
    settle();
}

// The page opened, loaded, laid out and painted: its longest frame, or -1 when it did not load.
double openGroupOnce(ShellRun &run)
{
    BlockWatch watch;
    watch.start();
    auto *page = open<GroupInfoScreen>(run, Route::GroupInfo,
        { { QStringLiteral("chatId"), kGroup },
            { QStringLiteral("name"), QStringLiteral("大群") } });
    if (!page || !spinUntil([page] { return !page->isLoading() && !page->members().isEmpty(); }))
        return -1;
    spinFor(300);
    run.app().repaint();
    const double longest = watch.stop();
    if (page->members().size() != kMembers)
        return -1;
    return longest;
}

struct GroupFigures
{
    double openMs = -1;
    double scrollMs = -1;
    int scrollFrames = 0;
};

GroupFigures groupPage(ShellRun &run)
{
    GroupFigures figures;
    std::vector<double> opens;
    for (int round = 0; round < kGroupOpenRounds; ++round) {
        const double longest = openGroupOnce(run);
        if (longest < 0)
            return figures;
        opens.push_back(longest);
        if (round + 1 < kGroupOpenRounds)
            pop(run);
    }
    figures.openMs = median(opens);
    auto *area = run.currentPage()->findChild<QScrollArea *>(QStringLiteral("groupInfoContent"));
    if (!area)
        return figures;
    for (int round = 0; round < kScrollRounds; ++round) {
        area->verticalScrollBar()->setValue(0);
        settle();
        BlockWatch watch;
        watch.start();
        const std::vector<double> frames = scrollFrames(area, false);
        const double longest = std::max(watch.stop(), frames.empty() ? 0.0 : frames.back());
        figures.scrollFrames = int(frames.size());
        figures.scrollMs = figures.scrollMs < 0 ? longest : std::min(figures.scrollMs, longest);
    }
    pop(run);
    return figures;
}

struct OpenFigures
{
    double openMs = -1;
    double blockMs = 0;
};

OpenFigures longTextChat(ShellRun &run)
{
    std::vector<double> opens;
    std::vector<double> blocks;
    for (int round = 0; round < kLongOpenRounds; ++round) {
        BlockWatch watch;
        QElapsedTimer timer;
        watch.start();
        timer.start();
        auto *screen = open<ChatScreen>(run, Route::Chat,
            { { QStringLiteral("chatId"), kLongChat }, { QStringLiteral("title"), kLongChat } });
        if (!screen || !spinUntil([screen] { return !screen->chat().isLoading(); }))
            return {};
        screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"))->viewport()->repaint();
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
        blocks.push_back(watch.stop());
        pop(run);
    }
    return { median(opens), median(blocks) };
}

struct ArrivalFigures
{
    bool shown = false;
    double frameBytes = 0;
    double shownMs = 0;
    double blockMs = 0;
    double peakMiB = 0;
    double keptMiB = 0;
};

ArrivalFigures cardArrival(ShellRun &run, const ServerProcess &server)
{
    ArrivalFigures figures;
    // The other side signs in and writes the card down before anything is measured.
    const std::optional<QByteArray> signedIn = curl(server, QStringLiteral("/auth/login"),
        { QStringLiteral("--data"),
            QStringLiteral(R"({"login_id":"li","password":"li-pass-1"})") });
    const std::optional<Json> tokens = signedIn ? json::parse(*signedIn) : std::nullopt;
    const std::optional<QString> token
        = tokens ? json::lenientString(*tokens, "access_token") : std::nullopt;
    if (!token)
        return figures;
    const Json body { { "chat_id", kCardChat.toStdString() }, { "content_type", "merged" },
        { "card_payload", mergedCard() } };
    QFile file(server.folder() + QStringLiteral("/card.json"));
    const QByteArray text = json::dump(body);
    figures.frameBytes = double(text.size());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
        return figures;
    file.close();

    auto *screen = open<ChatScreen>(run, Route::Chat,
        { { QStringLiteral("chatId"), kCardChat }, { QStringLiteral("title"), kCardChat } });
    if (!screen || !spinUntil([screen] { return !screen->chat().isLoading(); }))
        return figures;
    settle();
    const auto arrived = [screen] {
        return !screen->chat().messages().isEmpty()
            && screen->chat().messages().constFirst().contentType == QLatin1String("merged");
    };
    AppState &state = run.state();
    const auto listed = [&state] {
        for (const ConversationModel &row : state.conversations().list()) {
            if (row.chatId == kCardChat)
                return row.lastMessage && row.lastMessage->contentType == QLatin1String("merged");
        }
        return false;
    };
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    const double beforeMiB = residentMiB();
    resetPeakResident();
    BlockWatch watch;
    QElapsedTimer timer;
    QProcess sender;
    watch.start();
    timer.start();
    curl(server, QStringLiteral("/chat/send"),
        { QStringLiteral("-H"), QStringLiteral("Authorization: Bearer ") + *token,
            QStringLiteral("--data-binary"), QLatin1Char('@') + file.fileName(),
            QStringLiteral("--output"), QStringLiteral("/dev/null") },
        &sender);
    figures.shown = spinUntil(arrived);
    screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"))->viewport()->repaint();
    figures.shownMs = double(timer.nsecsElapsed()) / 1e6;
    // Until the conversation list has it too and whatever else it set going has had its turn.
    figures.shown = figures.shown && spinUntil(listed);
    spinFor(500);
    figures.blockMs = watch.stop();
    figures.peakMiB = peakResidentMiB() - beforeMiB;
    spinUntil([&] { return sender.state() == QProcess::NotRunning; });
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    figures.keptMiB = residentMiB() - beforeMiB;
    pop(run);
    return figures;
}

// A hostile page's figures: the median over the rounds of the longest frame opening it and of the
// longest frame scrolling it, and those of the first round.
struct HostileFigures
{
    double openMs = -1;
    double scrollMs = -1;
    double firstOpenMs = -1;
    double firstScrollMs = -1;
};

HostileFigures hostileFigures(const std::vector<double> &opens, const std::vector<double> &scrolls)
{
    if (opens.empty() || scrolls.empty())
        return {};
    return { median(opens), median(scrolls), opens.front(), scrolls.front() };
}

// The list scrolled from one end to the other: its longest frame, the stretches between the
// frames included.
double longestScroll(QAbstractScrollArea *list, bool upwards)
{
    BlockWatch watch;
    watch.start();
    const std::vector<double> frames = scrollFrames(list, upwards);
    return std::max(watch.stop(), frames.empty() ? 0.0 : frames.back());
}

// The chat opened anew each round, shown from its newest end and scrolled up to its oldest.
HostileFigures hostileChat(ShellRun &run, const QString &chatId)
{
    std::vector<double> opens;
    std::vector<double> scrolls;
    for (int round = 0; round < kHostileRounds; ++round) {
        BlockWatch watch;
        watch.start();
        auto *screen = open<ChatScreen>(run, Route::Chat,
            { { QStringLiteral("chatId"), chatId }, { QStringLiteral("title"), chatId } });
        if (!screen || !spinUntil([screen] { return !screen->chat().isLoading(); }))
            return {};
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        list->viewport()->repaint();
        spinFor(300);
        opens.push_back(watch.stop());
        scrolls.push_back(longestScroll(list, true));
        pop(run);
    }
    return hostileFigures(opens, scrolls);
}

// The message center opened anew each round; then each tab shown and its list scrolled end to end.
HostileFigures hostileCenter(ShellRun &run)
{
    std::vector<double> opens;
    std::vector<double> scrolls;
    static const char *const kLists[] = { "grantList", "consultList", "receiptList" };
    for (int round = 0; round < kHostileRounds; ++round) {
        BlockWatch watch;
        watch.start();
        auto *page = open<MessageCenterScreen>(run, Route::MessageCenter, {});
        if (!page || !spinUntil([page] { return !page->model().loading(); }))
            return {};
        page->repaint();
        spinFor(300);
        opens.push_back(watch.stop());
        if (page->model().error() || page->model().items().size() < 3)
            return {};
        auto *tabs = page->findChild<TabPages *>(QStringLiteral("messageCenterTabs"));
        double longest = 0;
        for (int tab = 0; tab < 3; ++tab) {
            watch.start();
            tabs->setCurrentIndex(tab);
            auto *list = page->findChild<PaintedListView *>(QString::fromLatin1(kLists[tab]));
            list->viewport()->repaint();
            QCoreApplication::processEvents();
            longest = std::max({ longest, watch.stop(), longestScroll(list, false) });
        }
        scrolls.push_back(longest);
        pop(run);
    }
    return hostileFigures(opens, scrolls);
}

// The moments tab shown for the first time, its feed loaded while the main screen came; then
// scrolled end to end.
HostileFigures hostileMoments(ShellRun &run)
{
    auto *main = run.currentAs<MainScreen>();
    auto *feed = main ? qobject_cast<MomentsScreen *>(main->pane(MainScreen::Moments)) : nullptr;
    if (!feed || !spinUntil([feed] { return !feed->isLoading(); }) || feed->posts().isEmpty())
        return {};
    BlockWatch watch;
    watch.start();
    main->_switchTab(MainScreen::Moments);
    feed->list()->viewport()->repaint();
    spinFor(300);
    const double openMs = watch.stop();
    const double scrollMs = longestScroll(feed->list(), false);
    main->_switchTab(MainScreen::Chats);
    settle();
    return hostileFigures({ openMs }, { scrollMs });
}

// The processor time this thread has used, in milliseconds.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the loop until the condition holds, looking every 5 ms and sleeping in between: unlike
// spinUntil() it spends next to no processor time of its own while it waits.
bool idleUntil(const std::function<bool()> &done, int limitMs = 60000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    bool held = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || waited.elapsed() > limitMs)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    return held;
}

// The longest stretch the event loop went without waiting for an event, in milliseconds: what a
// user feels as the interface stopping. Unlike BlockWatch it costs nothing while the loop waits,
// so it can stand beside a measure of processor time.
class BusyWatch
{
public:
    BusyWatch()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        m_awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            if (!m_busy.isValid())
                m_busy.start();
        });
        m_asleep = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (m_busy.isValid())
                m_longestMs = std::max(m_longestMs, double(m_busy.nsecsElapsed()) / 1e6);
            m_busy.invalidate();
        });
        m_busy.start();
    }
    ~BusyWatch()
    {
        QObject::disconnect(m_awake);
        QObject::disconnect(m_asleep);
    }

    double longestMs() const
    {
        return std::max(m_longestMs, m_busy.isValid() ? double(m_busy.nsecsElapsed()) / 1e6 : 0);
    }

private:
    QMetaObject::Connection m_awake;
    QMetaObject::Connection m_asleep;
    QElapsedTimer m_busy;
    double m_longestMs = 0;
};

// Runs the loop for that long, sleeping whenever nothing is to be done.
void idleFor(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(std::max<qint64>(0, ms), &loop, &QEventLoop::quit);
    loop.exec();
}

// One move between screens: the interface thread's processor time from the move until what it
// set going has run (the throttled recount of the message center included), less what the same
// stretch costs with nothing moving, and its longest frame.
struct MoveCost
{
    double cpuMs = 0;
    double frameMs = 0;
};

template<typename Move> std::optional<MoveCost> moveCost(Move &&move)
{
    QElapsedTimer since;
    const double before = threadCpuMs();
    since.start();
    const BusyWatch watch;
    const bool moved = move();
    idleFor(kMoveSettleMs - since.elapsed());
    const double frame = watch.longestMs();
    const double cpu = threadCpuMs() - before;
    if (!moved)
        return std::nullopt;
    return MoveCost { cpu, frame };
}

// What the stretch of a move costs the interface's thread with nothing moving: the watch and the
// waits of the measure itself, and whatever an idle screen does.
double idleCostMs()
{
    const std::optional<MoveCost> idle = moveCost([] { return true; });
    return idle ? idle->cpuMs : 0;
}

struct MoveFigures
{
    double idleCpuMs = 0;
    double openCpuMs = -1;
    double openFrameMs = 0;
    double leaveCpuMs = -1;
    double leaveFrameMs = 0;
    double tabFrameMs = 0;
    double scrollFrameMs = 0;
};

MoveFigures moveFigures(const std::vector<MoveCost> &opens, const std::vector<MoveCost> &leaves)
{
    MoveFigures figures;
    if (opens.empty() || leaves.empty())
        return figures;
    const double idle = idleCostMs();
    figures.idleCpuMs = idle;
    const auto cpu = [idle](const std::vector<MoveCost> &costs) {
        std::vector<double> ms;
        for (const MoveCost &cost : costs)
            ms.push_back(cost.cpuMs - idle);
        return median(ms);
    };
    const auto frame = [](const std::vector<MoveCost> &costs) {
        double longest = 0;
        for (const MoveCost &cost : costs)
            longest = std::max(longest, cost.frameMs);
        return longest;
    };
    figures.openCpuMs = cpu(opens);
    figures.openFrameMs = frame(opens);
    figures.leaveCpuMs = cpu(leaves);
    figures.leaveFrameMs = frame(leaves);
    return figures;
}

bool leave(ShellRun &run)
{
    run.app().navigator()->pop();
    return idleUntil([&run] { return run.currentAs<MainScreen>() != nullptr; });
}

// A plain chat of two lines opened from the main screen and left again, while the hostile bot
// chats sit in the list.
MoveFigures plainChatMoves(ShellRun &run)
{
    std::vector<MoveCost> opens;
    std::vector<MoveCost> leaves;
    for (int round = 0; round < kMoveRounds; ++round) {
        const std::optional<MoveCost> opened = moveCost([&run] {
            auto *screen = open<ChatScreen>(run, Route::Chat,
                { { QStringLiteral("chatId"), kCardChat },
                    { QStringLiteral("title"), kCardChat } });
            if (!screen || !spinUntil([screen] { return !screen->chat().isLoading(); }))
                return false;
            screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"))
                ->viewport()
                ->repaint();
            return true;
        });
        const std::optional<MoveCost> left = moveCost([&run] { return leave(run); });
        if (!opened || !left)
            return {};
        opens.push_back(*opened);
        leaves.push_back(*left);
    }
    return moveFigures(opens, leaves);
}

// The message center opened, each tab shown and its list scrolled down and back up, and left.
MoveFigures centerMoves(ShellRun &run)
{
    static const char *const kLists[] = { "grantList", "consultList", "receiptList" };
    std::vector<MoveCost> opens;
    std::vector<MoveCost> leaves;
    double tabMs = 0;
    double scrollMs = 0;
    for (int round = 0; round < kMoveRounds; ++round) {
        MessageCenterScreen *page = nullptr;
        const std::optional<MoveCost> opened = moveCost([&] {
            page = open<MessageCenterScreen>(run, Route::MessageCenter, {});
            if (!page || !idleUntil([page] { return !page->model().loading(); }))
                return false;
            page->repaint();
            return !page->model().error() && page->model().items().size() >= 3;
        });
        if (!opened)
            return {};
        opens.push_back(*opened);
        auto *tabs = page->findChild<TabPages *>(QStringLiteral("messageCenterTabs"));
        for (int tab : { 1, 2, 0, 2 }) {
            const BusyWatch watch;
            tabs->setCurrentIndex(tab);
            auto *list = page->findChild<PaintedListView *>(QString::fromLatin1(kLists[tab]));
            list->viewport()->repaint();
            idleFor(300);
            tabMs = std::max(tabMs, watch.longestMs());
            scrollMs
                = std::max({ scrollMs, longestScroll(list, false), longestScroll(list, true) });
        }
        const std::optional<MoveCost> left = moveCost([&run] { return leave(run); });
        if (!left)
            return {};
        leaves.push_back(*left);
    }
    MoveFigures figures = moveFigures(opens, leaves);
    figures.tabFrameMs = tabMs;
    figures.scrollFrameMs = scrollMs;
    return figures;
}

bool reportMoves(const char *page, const MoveFigures &figures, bool center)
{
    if (figures.openCpuMs < 0) {
        std::printf("%s: did not open\n", page);
        return false;
    }
    std::printf("%s: the interface's processor time opening it %.1f ms, leaving it %.1f ms "
                "(medians of %d, less the %.1f ms of %d ms idle; limit %.0f), longest frame %.1f "
                "and %.1f ms\n",
        page, figures.openCpuMs, figures.leaveCpuMs, kMoveRounds, figures.idleCpuMs, kMoveSettleMs,
        kMoveLimitMs, figures.openFrameMs, figures.leaveFrameMs);
    bool ok = figures.openCpuMs <= kMoveLimitMs && figures.leaveCpuMs <= kMoveLimitMs;
    if (center) {
        std::printf(
            "%s: longest frame switching tabs %.1f ms, scrolling a tab's list down and back "
            "up %.1f ms (limit %.0f)\n",
            page, figures.tabFrameMs, figures.scrollFrameMs, kMoveFrameLimitMs);
        ok = ok && figures.tabFrameMs <= kMoveFrameLimitMs
            && figures.scrollFrameMs <= kMoveFrameLimitMs;
    }
    return ok;
}

bool reportHostile(const char *page, const HostileFigures &figures, bool once = false)
{
    if (figures.openMs < 0) {
        std::printf("%s: did not open\n", page);
        return false;
    }
    if (once) {
        std::printf("%s: longest frame showing it %.1f ms, scrolling it end to end %.1f ms "
                    "(limit %.0f)\n",
            page, figures.openMs, figures.scrollMs, kHostileFrameLimitMs);
    } else {
        std::printf("%s: longest frame opening it %.1f ms, scrolling it end to end %.1f ms "
                    "(median of %d openings, each scrolled once; the first %.1f and %.1f; "
                    "limit %.0f)\n",
            page, figures.openMs, figures.scrollMs, kHostileRounds, figures.firstOpenMs,
            figures.firstScrollMs, kHostileFrameLimitMs);
    }
    return figures.openMs <= kHostileFrameLimitMs && figures.scrollMs <= kHostileFrameLimitMs;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    VeyTheme::prepareApplication();
    // The parts named, or all of them.
    QStringList only;
    for (int i = 1; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    const auto runs = [&only](const char *part) {
        return only.isEmpty() || only.contains(QLatin1String(part));
    };
    const bool hostile = runs("bot") || runs("file") || runs("center") || runs("moments")
        || runs("emoji") || runs("moves");
    ServerProcess server(contentSeed(hostile));
    Install install;
    install.storeSignIn(kOwner);
    // The moves are an operator's, whose badge keeps the message center counted.
    if (runs("moves")
        && !install.prefs().setStringList(
            QStringLiteral("privileged_login_ids"), { QString::fromLatin1(kOwner.loginId) })) {
        std::fprintf(stderr, "large content benchmark: cannot write the preferences\n");
        return 1;
    }
    ShellRun run(install);
    run.start().resize(1280, 720);
    if (!run.waitForPage<MainScreen>(std::chrono::seconds(60))) {
        std::fprintf(stderr, "large content benchmark: the main screen did not come\n");
        return 1;
    }
    settle();

    bool ok = true;
    if (runs("group")) {
        const GroupFigures group = groupPage(run);
        if (group.openMs < 0 || group.scrollMs < 0) {
            std::fprintf(stderr, "large content benchmark: the group page did not load\n");
            return 1;
        }
        std::printf("group of %d members, information page: longest frame opening it %.1f ms "
                    "(median of %d), scrolling it end to end %.1f ms (%d frames, the quietest of "
                    "%d; limit %.0f)\n",
            kMembers, group.openMs, kGroupOpenRounds, group.scrollMs, group.scrollFrames,
            kScrollRounds, kGroupFrameLimitMs);
        ok = ok && group.openMs <= kGroupFrameLimitMs && group.scrollMs <= kGroupFrameLimitMs;
    }
    if (runs("texts")) {
        const OpenFigures texts = longTextChat(run);
        if (texts.openMs < 0) {
            std::fprintf(stderr, "large content benchmark: the chat of long texts did not open\n");
            return 1;
        }
        std::printf("chat of %d texts of 3,000 to 5,000 characters: first page shown %.1f ms "
                    "after the push (median of %d; limit %.0f), longest frame %.1f ms\n",
            kLongTexts, texts.openMs, kLongOpenRounds, kLongOpenLimitMs, texts.blockMs);
        ok = ok && texts.openMs <= kLongOpenLimitMs;
    }
    if (runs("card")) {
        const ArrivalFigures card = cardArrival(run, server);
        std::printf("merged card of %d items (%.1f MiB) arriving in the open chat: %s %.1f ms "
                    "after the push, longest frame %.1f ms (limit %.0f), peak %.1f MiB over "
                    "before (limit %.0f), %.1f MiB kept\n",
            kCardItems, card.frameBytes / 1048576.0, card.shown ? "shown" : "NOT SHOWN",
            card.shownMs, card.blockMs, kArrivalLimitMs, card.peakMiB, kArrivalMemoryLimitMiB,
            card.keptMiB);
        if (card.frameBytes >= double(WebSocketConnection::kIncomingLimit))
            std::printf("merged card: larger than a push frame may be\n");
        if (card.frameBytes == 0)
            std::printf("merged card: the other side could not send it\n");
        ok = ok && card.shown && card.blockMs <= kArrivalLimitMs
            && card.peakMiB <= kArrivalMemoryLimitMiB;
    }
    if (runs("moments")) {
        ok = reportHostile(
                 "moments tab's first visit, posts of 100,000 characters by hostile names",
                 hostileMoments(run), true)
            && ok;
    }
    if (runs("bot")) {
        ok = reportHostile("bot chat of a 10,000-line text, a 100,000-character text and a card "
                           "titled with 1,000,000 characters",
                 hostileChat(run, kBotChat))
            && ok;
    }
    if (runs("file")) {
        ok = reportHostile(
                 "chat of a file named with a 50,000-character word", hostileChat(run, kFileChat))
            && ok;
    }
    if (runs("center")) {
        ok = reportHostile(
                 "message center of cards with 100,000-character fields", hostileCenter(run))
            && ok;
    }
    if (runs("emoji")) {
        const QByteArray page = QStringLiteral("chat of %1 texts of 5,000 units: joiner chains, "
                                               "texts of several chains, separate emoji, flags, "
                                               "CJK, letters under combining marks")
                                    .arg(costlyTexts().size())
                                    .toUtf8();
        ok = reportHostile(page.constData(), hostileChat(run, kEmojiChat)) && ok;
    }
    if (runs("moves")) {
        ok = reportMoves(
                 "a plain chat, with the hostile bot chats listed", plainChatMoves(run), false)
            && ok;
        ok = reportMoves("the message center over the hostile bot chats", centerMoves(run), true)
            && ok;
    }
    std::printf("large content benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
