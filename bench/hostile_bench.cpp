// What other people send, at its worst: a merged-forward card of 100,000 items opened from the
// chat (the time to its first frame, the memory it costs), and a chat member's hostile profile
// (a 100,000-character name, 5,000 combining marks on one letter, 10,000 emoji) in the
// conversation list and a member list (the longest paint of the UI thread). Run through
// scripts/bench, in a Release build, on a display.

#include "app/screens/test_context.h"
#include "bench_support.h"
#include "models/message_model.h"
#include "screens/chat/merged/merged_forward_screen.h"
#include "screens/chat/opening/chat_openers.h"
#include "screens/main/conversation_delegate.h"
#include "screens/main/conversation_rows.h"
#include "screens/screen_context.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "widgets/list/list_row.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

using namespace veyra;

namespace {

// Each of the 100,000 items with i % 10 == 0 is an image with a media_url, so there are 10,000
// images; the other items are texts with an empty media_url. Senders cycle over 50 names.
constexpr int kItems = 100000;
constexpr double kFirstFrameLimitMs = 200;
constexpr double kCardMemoryLimitMiB = 50;
constexpr double kBlockLimitMs = 100;

// For example, item 20 becomes sender "成员 20", type image and "/media/bench/20.jpg". Item 21
// becomes a text with an empty media_url. Every item shares one timestamp and a null duration.
Json card()
{
    Json items = Json::array();
    for (int i = 0; i < kItems; ++i) {
        items.push_back(Json { { "sender_name", "成员 " + std::to_string(i % 50) },
            { "content_type", i % 10 == 0 ? "image" : "text" },
            { "content", "第 " + std::to_string(i) + " 条消息，内容不长" },
            { "media_url", i % 10 == 0 ? "/media/bench/" + std::to_string(i) + ".jpg" : "" },
            { "created_at", "2025-03-02T10:00:00Z" }, { "duration", nullptr } });
    }
    return Json { { "title", "群聊" }, { "items", std::move(items) } };
}

// The longest of 20 full repaints of the view, in milliseconds.
double longestPaint(QAbstractScrollArea *view)
{
    double longest = 0;
    QElapsedTimer timer;
    // repaint() paints the viewport synchronously, and processEvents() then runs whatever the
    // paint posted. Each round therefore times one whole paint, and only the worst of the 20 is
    // kept.
    for (int i = 0; i < 20; ++i) {
        timer.start();
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        longest = std::max(longest, double(timer.nsecsElapsed()) / 1e6);
    }
    return longest;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    VeyTheme::prepareApplication();
    QTemporaryDir folder;
    bench::servePictures(folder.path());

    QWidget window;
    VeyTheme::apply(&window, VeyTheme::_buildLightTheme(QString(), 1.5), 1.0);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator;
    layout->addWidget(navigator);
    auto *chat = new QWidget;
    const QCoro::Task<QVariant> chatPage = navigator->push(chat);
    window.setGeometry(10, 10, 420, 720);
    window.show();
    // Twenty event passes let the window map and lay out, so that showing the window is not
    // counted in the timings below.
    for (int i = 0; i < 20; ++i)
        application.processEvents();

    // The card as the chat holds it, before anything opens it.
    MessageModel message;
    message.id = QStringLiteral("m1");
    message.contentType = QStringLiteral("merged");
    message.cardPayload = card();
    // The test context takes the real navigator and the system clock. The card opener can then
    // push its page onto the visible navigator.
    test::TestContext groups;
    groups.program.navigator = navigator;
    groups.program.clock = &Clock::system();
    groups.useProgramMedia();
    const ScreenContext context = groups.context();
    ChatOpeners openers(context, chat);
    // The baseline is taken after card() has built the payload and it sits in the message. The
    // figure counts only what opening the card adds.
    const double beforeMiB = bench::residentMiB();
    QElapsedTimer timer;
    timer.start();
    openers._openCard(message);
    // The timer covers the open call, the wait until the navigator's current page is a
    // MergedForwardScreen, and one synchronous repaint of that page. If the wait gives up, shown
    // is false and the run fails.
    bool shown = bench::spinUntil([navigator] {
        return qobject_cast<MergedForwardScreen *>(navigator->currentPage()) != nullptr;
    });
    QWidget *page = navigator->currentPage();
    page->repaint();
    const double firstFrameMs = double(timer.nsecsElapsed()) / 1e6;
    const double cardMiB = bench::residentMiB() - beforeMiB;
    std::printf("merged card of %d items: first frame %.1f ms (limit %.0f), %.1f MiB over before "
                "(limit %.0f)\n",
        kItems, firstFrameMs, kFirstFrameLimitMs, cardMiB, kCardMemoryLimitMiB);
    // Folding the limits into shown lets a single failed check mark the whole run as over limits.
    shown = shown && firstFrameMs <= kFirstFrameLimitMs && cardMiB <= kCardMemoryLimitMiB;

    // The hostile member in the conversation list and in a member list.
    navigator->pop();
    application.processEvents();
    QList<ConversationModel> conversations;
    QList<ListRow> members;
    const QStringList names = bench::hostileNames(QString(100000, QChar(u'名')));
    // Each row takes its title from names[i], and its last message or subtitle from names[i+1] or
    // names[i+2], modulo the count. With three names, row 0 shows names[0] and names[1] in the
    // conversation list, and names[0] and names[2] in the member list.
    for (qsizetype i = 0; i < names.size(); ++i) {
        ConversationModel conversation;
        conversation.chatId = QStringLiteral("c%1").arg(i);
        conversation.type = QStringLiteral("private");
        conversation.title = names[i];
        MessageModel last;
        last.content = names[(i + 1) % names.size()];
        conversation.lastMessage = last;
        conversations << conversation;
        ListRow member;
        member.key = conversation.chatId;
        member.avatarName = names[i];
        member.title = names[i];
        member.subtitle = names[(i + 2) % names.size()];
        members << member;
    }
    auto *lists = new QWidget;
    auto *column = new QVBoxLayout(lists);
    ConversationRowModel conversationModel;
    ConversationDelegate conversationDelegate(*context.media->pictures);
    auto *conversationView = new PaintedListView;
    conversationView->setDelegate(&conversationDelegate);
    conversationView->setModel(&conversationModel);
    ListRowModel memberModel;
    ListRowDelegate memberDelegate(*context.media->pictures);
    auto *memberView = new PaintedListView;
    memberView->setDelegate(&memberDelegate);
    memberView->setModel(&memberModel);
    column->addWidget(conversationView);
    column->addWidget(memberView);
    const QCoro::Task<QVariant> listsPage = navigator->push(lists);
    // The lists page is shown and laid out while still empty, so the timing below covers only
    // filling the rows.
    for (int i = 0; i < 20; ++i)
        application.processEvents();

    timer.start();
    // The lookup returns nullopt for every chat id. fillMs covers building the conversation rows,
    // setting both models and one event pass of layout.
    conversationModel.setRows(conversationRows(
        conversations, true, Clock::system(), [](const QString &) { return std::nullopt; }));
    memberModel.setRows(members);
    application.processEvents();
    const double fillMs = double(timer.nsecsElapsed()) / 1e6;
    // The paint measures run after filling, on lists that already hold every hostile row.
    const double conversationMs = longestPaint(conversationView);
    const double memberMs = longestPaint(memberView);
    std::printf("hostile profile: rows set and laid out in %.1f ms, longest paint %.1f ms in the "
                "conversation list, %.1f ms in a member list (limit %.0f)\n",
        fillMs, conversationMs, memberMs, kBlockLimitMs);
    // The exit status is 0 only when the card opened within its time and memory limits, and the
    // fill and both lists' longest paints each stayed within 100 ms.
    const bool ok = shown && fillMs <= kBlockLimitMs && conversationMs <= kBlockLimitMs
        && memberMs <= kBlockLimitMs;
    std::printf("hostile benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
