/*
 * Tests the chat message actions at two levels. The pure rules are checked first: which entries a
 * message's sheet lists, the recall time window, forward ordering and notices, the merged card's
 * payload, size and refusal, read-receipt parsing and export file naming. The rest drive a real
 * ChatScreen against the local dev server: copy, recall, delete, favourite, forward, merge
 * forward, export, clear history, report, multi-select and the read list. init builds the server,
 * signed-in state and window only for slots whose names start with "on", and cleanup does nothing
 * unless that fixture exists, so the rule slots run with no server at all. The helpers open a chat
 * as a navigator page and wait for its first load, find messages by content, wait for and click
 * named visible widgets anywhere in the window, and read back the shown notice and what the server
 * shows of a chat.
 */
#include "../chat/open_chat_run.h"
#include "chat_appearance/chat_appearance_store.h"
#include "devserver/state_builder.h"
#include "l10n.h"
#include "providers/app_state.h"
#include "screens/chat/actions/chat_selection_bar.h"
#include "screens/chat/actions/forward_actions.h"
#include "screens/chat/actions/message_actions.h"
#include "screens/chat/actions/message_actions_rules.h"
#include "screens/chat/actions/read_list_sheet.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/export/export_chat.h"
#include "screens/chat/export/export_save_port.h"
#include "screens/chat/merged/merged_payload.h"
#include "screens/chat/open/chat_history_model.h"
#include "services/message_outbox.h"
#include "support/metatypes.h"
#include "support/settle.h"
#include "support/suite.h"
#include "theme/theme.h"
#include "utils/card_items.h"
#include "utils/err.h"
#include "widgets/avatar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/media_image_services.h"
#include "widgets/multi_line_field.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace veyra;

namespace {

// The account stored as signed in by init; its id, login and password match user "u1" that init
// builds on the server.
constexpr test::SeedAccount kAnn { "u1", "ann", "ann-pass" };
const QString kOwnId = QStringLiteral("u1");
const QString kChat = QStringLiteral("u1:u2");
const QString kGroup = QStringLiteral("g1");
// The fixed "now" handed to the rule functions, so every message age in the rule tests is exact
// and does not depend on the wall clock.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0));

// Gives kNow moved back by msecsBeforeNow, as ISO text with milliseconds. A negative argument
// moves it forward: -3'600'000 gives a time one hour after kNow.
QString isoAt(qint64 msecsBeforeNow)
{
    return kNow.addMSecs(-msecsBeforeNow).toString(Qt::ISODateWithMs);
}

// Builds a message with the fixed id "m1" in kChat with content "hi". A createdAt of nullopt gives
// a message with no time at all, which the rules treat as its own case.
MessageModel message(const QString &sender, const QString &type = QStringLiteral("text"),
    std::optional<QString> createdAt = std::nullopt)
{
    MessageModel m;
    m.id = QStringLiteral("m1");
    m.chatId = kChat;
    m.senderId = sender;
    m.contentType = type;
    m.content = QStringLiteral("hi");
    m.createdAt = std::move(createdAt);
    return m;
}

// Answers the save dialog with a path of the test's choosing.
class FakeSavePort final : public ExportSavePort
{
public:
    QCoro::Task<std::optional<QString>> chooseSavePath(
        QWidget *, QString suggestedName, QString) override
    {
        suggested = suggestedName;
        co_return path;
    }

    std::optional<QString> path;
    QString suggested;
};

} // namespace

// Holds one signed-in app state, one window with a navigator and a notice host, and the stores a
// chat page needs. init fills these only for the "on" slots; every helper below that touches them
// assumes init has run.
class TestMessageActions : public test::AppStateTestBase
{
    Q_OBJECT

    test::TestContext m_groups;
    // Created in init inside m_folder and reset in cleanup before the fixture stops.
    std::unique_ptr<ChatBackdropStore> m_backdrops;
    // Temporary folder that holds the backdrop store's files and the files written by the export
    // test.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<MessageOutbox> m_outbox;
    std::unique_ptr<QWidget> m_window;
    // The navigator and notice host are children of m_window, so they die with it; QPointer lets a
    // late access see null instead of a freed object.
    QPointer<Navigator> m_navigator;
    QPointer<NoticeHost> m_notices;
    MediaImageServices m_media;
    // Passed into every screen context; cleared in init because the member lives across slots.
    QStringList m_evicted;
    // Each task returned by pushing a page; kept alive until cleanup sees it finished, once the
    // window and navigator are gone.
    std::vector<QCoro::Task<QVariant>> m_pages;

    // Builds a fresh screen context from the fixture's parts on each call, so a screen always sees
    // the current state, outbox and backdrop store.
    ScreenContext context()
    {
        return test::chatPageContext(
            m_groups, *m_state, install(), m_media, m_evicted, m_backdrops.get(), m_outbox.get());
    }

    // The chat screen on a page of its own, its first page loaded.
    ChatScreen *open(const QString &chatId, const QString &title = QStringLiteral("Bob"))
    {
        const ScreenContext screenContext = context();
        OpenChatServices services = OpenChatServices::of(screenContext);
        // Replaced by a no-op so opening the chat makes no read call through this service and the
        // server's read state stays as init built it.
        services.markRead = [](const QString &) {};
        auto *screen = new ChatScreen(screenContext, OpenChatArgs { chatId, title, {} }, services);
        // The task of the pushed page is kept; cleanup waits for it to end after the navigator is
        // destroyed.
        m_pages.push_back(m_navigator->push(screen));
        // Returns null if loading does not end within the wait, which callers catch with
        // QVERIFY(screen).
        if (!test::waitUntil([screen] { return !screen->chat().isLoading(); }))
            return nullptr;
        return screen;
    }

    // The message of the chat whose content is `text`.
    static MessageModel byContent(const ChatScreen &screen, const QString &text)
    {
        // Linear scan of the loaded messages; the first with equal content wins. With no match it
        // returns a default model, whose empty id makes later lookups fail rather than this
        // helper.
        for (const MessageModel &m : screen.chat().messages()) {
            if (m.content == text)
                return m;
        }
        return {};
    }

    // Polls until a child with that object name exists in the window and is visible. If the wait
    // times out it returns what was last found, which may be null or a hidden widget.
    template<typename T> T *waitForChild(const QString &name)
    {
        T *found = nullptr;
        test::waitUntil([&] {
            found = m_window->findChild<T *>(name);
            return found && found->isVisible();
        });
        return found;
    }

    // Presses the child of the open overlay with that name.
    bool press(const QString &name)
    {
        // Searches the whole window, so it finds buttons on the screen itself as well as on sheets
        // and dialogs; the click lands on the widget's centre.
        auto *target = waitForChild<QWidget>(name);
        if (!target)
            return false;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        return true;
    }

    QString noticeText() const
    {
        // Empty when no notice is up, so a test can check that nothing was told with isEmpty.
        return m_notices->isShowingNotice() ? m_notices->noticeText() : QString();
    }

    // What the server shows of the chat to one of its members, oldest first.
    QStringList serverContents(const QString &chatId, const QString &reader = QStringLiteral("u2"))
    {
        // Reads as the given member, "u2" unless told otherwise; a message without content
        // (recalled, or a merged card) shows as an empty string.
        devserver::DevState &state = server().state();
        QStringList contents;
        // Dereferences chatById unchecked, so the chat must exist on the server.
        for (const auto *m : state.chats().visibleMessages(*state.chats().chatById(chatId), reader))
            contents << m->content.value_or(QString());
        return contents;
    }
    // Reads kChat as kOwnId and returns null when the id is not visible to her, for example after
    // she deleted it.
    const devserver::DevMessage *serverMessage(const QString &id)
    {
        for (const auto *m : server().state().chats().visibleMessages(
                 *server().state().chats().chatById(kChat), kOwnId)) {
            if (m->id == id)
                return m;
        }
        return nullptr;
    }

private Q_SLOTS:
    // ---- Rules ----

    void entries_data()
    {
        // One row per message kind; "leading" holds the comma-joined entries that come before the
        // fixed tail starting with "reply".
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::optional<QString>>("createdAt");
        QTest::addColumn<bool>("recalled");
        QTest::addColumn<QString>("leading"); // the entries before "reply"

        // Thirty seconds and ten minutes before kNow: one inside the recall window that
        // recallWindow pins at 120 s, one well outside it.
        const auto fresh = std::optional<QString>(isoAt(30'000));
        const auto old = std::optional<QString>(isoAt(600'000));
        // Recall needs an own, unrecalled message inside the window (or with no time); copy goes
        // with text but not with pictures, voice or cards; a recalled message keeps copy.
        QTest::newRow("own fresh text") << kOwnId << "text" << fresh << false << "recall,copy";
        QTest::newRow("own fresh picture") << kOwnId << "image" << fresh << false << "recall";
        QTest::newRow("own old text") << kOwnId << "text" << old << false << "copy";
        QTest::newRow("own recalled") << kOwnId << "text" << fresh << true << "copy";
        QTest::newRow("own untimed voice")
            << kOwnId << "audio" << std::optional<QString>() << false << "recall";
        QTest::newRow("other's fresh text") << "u2"
                                            << "text" << fresh << false << "copy";
        QTest::newRow("other's card") << "u2"
                                      << "card" << fresh << false << "";
    }
    void entries()
    {
        QFETCH(QString, sender);
        QFETCH(QString, type);
        QFETCH(std::optional<QString>, createdAt);
        QFETCH(bool, recalled);
        QFETCH(QString, leading);
        MessageModel m = message(sender, type, createdAt);
        m.isRecalled = recalled;
        QStringList keys;
        // Keys are collected in the order returned, so the comparison also checks the order of the
        // entries.
        for (const MessageAction action : visibleMessageActions(m, kOwnId, kNow))
            keys << messageActionKey(action);
        // The nine entries every row ends with, whatever the sender, type, age or recall state.
        const QStringList always { "reply", "multi_select", "forward", "favorite", "delete",
            "read_by", "export_chat", "report", "clear_history" };
        // Splitting an empty string would give a list holding one empty string, so an empty
        // "leading" is turned into an empty list instead.
        QStringList expected = leading.isEmpty() ? QStringList() : leading.split(QLatin1Char(','));
        QCOMPARE(keys, expected + always);
    }

    // The entries' icons take the colours of what they do from the theme in force: green-grey
    // for the everyday ones, amber for recall, gold for the favourite, red for the removing ones.
    void entryColours()
    {
        // A bare widget, used only to look up the theme in force for a widget.
        QWidget place;
        const VeyPalette &p = VeyTheme::of(&place)->palette;
        const QList<std::pair<MessageAction, QColor>> expected {
            { MessageAction::Recall, p.caution },
            { MessageAction::Copy, p.primary },
            { MessageAction::Reply, p.primary },
            { MessageAction::MultiSelect, p.primary },
            { MessageAction::Forward, p.primary },
            { MessageAction::Favorite, p.star },
            { MessageAction::Delete, p.error },
            { MessageAction::ReadBy, p.primary },
            { MessageAction::ExportChat, p.primary },
            { MessageAction::Report, p.error },
            { MessageAction::ClearHistory, p.error },
        };
        for (const auto &[action, colour] : expected) {
            const MessageActionLook look = messageActionLook(action);
            // The tint is resolved through the theme for the widget, so the test follows whichever
            // palette is active rather than fixed colours.
            QCOMPARE(iconColor(look.tint, &place), colour);
            // The danger flag must be set exactly for the red entries: delete, report and clear
            // history.
            QCOMPARE(look.danger, colour == p.error);
        }
    }

    // Pins the edges of the recall window: 120 s is still allowed, a fraction past it is cut to
    // whole seconds (120.9 s counts as 120), and 121 s is refused.
    void recallWindow_data()
    {
        QTest::addColumn<std::optional<QString>>("createdAt");
        QTest::addColumn<std::optional<QString>>("ownId");
        QTest::addColumn<bool>("can");
        const std::optional<QString> own = kOwnId;
        QTest::newRow("119 s") << std::optional<QString>(isoAt(119'000)) << own << true;
        QTest::newRow("120 s") << std::optional<QString>(isoAt(120'000)) << own << true;
        QTest::newRow("120.9 s cut to 120")
            << std::optional<QString>(isoAt(120'900)) << own << true;
        QTest::newRow("121 s") << std::optional<QString>(isoAt(121'000)) << own << false;
        // A time ahead of kNow and a message with no time are both allowed; an unreadable time is
        // refused, as is any message when nobody is signed in.
        QTest::newRow("in the future") << std::optional<QString>(isoAt(-3'600'000)) << own << true;
        QTest::newRow("no time") << std::optional<QString>() << own << true;
        QTest::newRow("unreadable time")
            << std::optional<QString>(QStringLiteral("yesterday")) << own << false;
        QTest::newRow("nobody signed in")
            << std::optional<QString>(isoAt(1'000)) << std::optional<QString>() << false;
    }
    void recallWindow()
    {
        QFETCH(std::optional<QString>, createdAt);
        QFETCH(std::optional<QString>, ownId);
        QFETCH(bool, can);
        // The sender is always kOwnId here; only the ownId argument changes, which stands for who
        // is signed in.
        QCOMPARE(canRecall(message(kOwnId, QStringLiteral("text"), createdAt), ownId, kNow), can);
    }

    void oneByOneForward_data()
    {
        // Each row is the outcome of a one-by-one forward: how many were tried, how many went, the
        // last failure's text, how many were left out as recalled, and the notice expected.
        QTest::addColumn<qsizetype>("total");
        QTest::addColumn<qsizetype>("successes");
        QTest::addColumn<QString>("lastFailure");
        QTest::addColumn<qsizetype>("recalled");
        QTest::addColumn<QString>("notice");
        // With no failure the notice is the count sent; with any failure the last failure's text
        // replaces the count, even when some went; recalled ones add a trailing clause.
        QTest::newRow("all went") << qsizetype(3) << qsizetype(3) << QString() << qsizetype(0)
                                  << "已转发 3 条";
        QTest::newRow("one refused")
            << qsizetype(3) << qsizetype(2) << "no rights" << qsizetype(0) << "no rights";
        QTest::newRow("all refused")
            << qsizetype(2) << qsizetype(0) << "gone" << qsizetype(0) << "gone";
        // The chosen messages may all have left the loaded history meanwhile.
        QTest::newRow("nothing left")
            << qsizetype(0) << qsizetype(0) << QString() << qsizetype(0) << "已转发 0 条";
        QTest::newRow("the others went, one recalled")
            << qsizetype(2) << qsizetype(2) << QString() << qsizetype(1)
            << "已转发 2 条，1 条已撤回，未转发";
        QTest::newRow("one refused, one recalled")
            << qsizetype(2) << qsizetype(1) << "no rights" << qsizetype(1)
            << "no rights，1 条已撤回，未转发";
        // When nothing was tried and some were recalled, the wording changes: one recalled message
        // and several get their own sentences instead of a count of zero.
        QTest::newRow("one chosen, recalled")
            << qsizetype(0) << qsizetype(0) << QString() << qsizetype(1) << "消息已撤回，未转发";
        QTest::newRow("all recalled") << qsizetype(0) << qsizetype(0) << QString() << qsizetype(3)
                                      << "所选的 3 条消息已撤回，未转发";
    }
    void oneByOneForward()
    {
        QFETCH(qsizetype, total);
        QFETCH(qsizetype, successes);
        QFETCH(QString, lastFailure);
        QFETCH(qsizetype, recalled);
        QFETCH(QString, notice);
        // Aggregate initialisation follows the row's order: total, successes, last failure,
        // recalled.
        QCOMPARE(oneByOneForwardNotice({ total, successes, lastFailure, recalled }), notice);
    }

    // A refused report keeps its failure and adds the server's reason, in the user's language.
    void reportRefused_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<std::optional<QString>>("reason");
        QTest::addColumn<QString>("notice");
        const QString reason = QStringLiteral("待处理的举报已达100条");
        QTest::newRow("a reason") << "zh" << std::optional(reason)
                                  << QStringLiteral("举报失败：待处理的举报已达100条");
        QTest::newRow("none") << "zh" << std::optional<QString>() << "举报失败";
        // A reason of only whitespace counts as none, so only the bare failure text is shown.
        QTest::newRow("a blank one") << "zh" << std::optional(QStringLiteral(" ")) << "举报失败";
        QTest::newRow("in English") << "en" << std::optional(reason)
                                    << QStringLiteral("Report failed: 待处理的举报已达100条");
    }
    void reportRefused()
    {
        QFETCH(QString, lang);
        QFETCH(std::optional<QString>, reason);
        QFETCH(QString, notice);
        // The language is set back to zh before the comparison, since a failed QCOMPARE returns at
        // once and would otherwise leave English in force for later slots.
        L10n::setCurrentLang(AppLangExt::fromCode(lang));
        const QString told = reportRefusedNotice(reason);
        L10n::setCurrentLang(AppLang::zh);
        QCOMPARE(told, notice);
    }

    // A forward takes the chosen messages that are not recalled, in their order, and counts the
    // others; a merged forward's notice tells of them.
    void recalledMessagesStayBehind()
    {
        QList<MessageModel> chosen;
        // The chosen list is built newest first, ids m3, m2, m1, all from u2.
        for (const char *id : { "m3", "m2", "m1" }) {
            MessageModel m = message(QStringLiteral("u2"));
            m.id = QString::fromLatin1(id);
            chosen << m;
        }
        // The middle message, m2, is marked recalled.
        chosen[1].isRecalled = true;
        const ForwardChoice choice = forwardChoiceOf(chosen);
        QStringList ids;
        for (const MessageModel &m : choice.messages)
            ids << m.id;
        // The recalled one is dropped and the others keep their given order; the recalled count is
        // carried alongside for the notice.
        QCOMPARE(ids, (QStringList { "m3", "m1" }));
        QCOMPARE(choice.recalled, 1);
        QCOMPARE(withRecalledLeftOut(QStringLiteral("已合并转发 2 条"), choice.recalled),
            QStringLiteral("已合并转发 2 条，1 条已撤回，未转发"));
        // A count of zero leaves the notice exactly as given.
        QCOMPARE(withRecalledLeftOut(QStringLiteral("已合并转发 3 条"), 0),
            QStringLiteral("已合并转发 3 条"));
    }

    void oneByOneForwardGoesOldestFirst()
    {
        QList<MessageModel> newestFirst;
        for (const char *id : { "m3", "m2", "m1" }) {
            MessageModel m;
            m.id = QString::fromLatin1(id);
            newestFirst << m;
        }
        QStringList ids;
        // Input newest first comes out oldest first, so the messages arrive in the target in the
        // order they were written; an empty list stays empty.
        for (const MessageModel &m : oneByOneForwardOrder(newestFirst))
            ids << m.id;
        QCOMPARE(ids, (QStringList { "m1", "m2", "m3" }));
        QVERIFY(oneByOneForwardOrder({}).isEmpty());
    }

    // Covers each field of a merged item: the own name from the user's nickname, another's from
    // the members map, and an unknown sender (u9) falling back to the card's title.
    void mergedPayload()
    {
        UserModel me;
        me.id = kOwnId;
        me.loginId = QStringLiteral("ann");
        me.nickname = QStringLiteral("Ann");
        MessageModel voice = message(kOwnId, QStringLiteral("audio"), QStringLiteral("t2"));
        // A voice message with no content gives null content; its duration comes from the audio
        // length, the video's from the video length.
        voice.content.reset();
        voice.mediaUrl = QStringLiteral("https://h/v.m4a");
        voice.audioDurationSeconds = 7;
        MessageModel video = message(QStringLiteral("u2"), QStringLiteral("video"));
        video.videoDurationSeconds = 12;
        const MessageModel stranger = message(QStringLiteral("u9"));
        const QHash<QString, QString> members { { QStringLiteral("u2"), QStringLiteral("Bobby") } };

        const Json payload
            = buildMergedPayload({ voice, video, stranger }, QStringLiteral("Team"), members, me);
        const Json expected = Json::parse(
            "{\"title\":\"Team\",\"items\":["
            "            {\"sender_name\":\"Ann\",\"content_type\":\"audio\",\"content\":null,"
            "             \"media_url\":\"https://h/v.m4a\",\"created_at\":\"t2\",\"duration\":7},"
            "            {\"sender_name\":\"Bobby\",\"content_type\":\"video\",\"content\":\"hi\","
            "             \"media_url\":null,\"created_at\":null,\"duration\":12},"
            "            {\"sender_name\":\"Team\",\"content_type\":\"text\",\"content\":\"hi\","
            "             \"media_url\":null,\"created_at\":null,\"duration\":null}]}");
        // Both sides go through dump, so the whitespace in the expected literal plays no part in
        // the comparison.
        QCOMPARE(QString::fromStdString(payload.dump()), QString::fromStdString(expected.dump()));
    }

    void mergedSenderNames_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("loginId");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // For the own sender the name falls back from nickname to login id to a fixed word; an
        // unknown sender with an empty title gets the default title, which also becomes the card's
        // title.
        QTest::newRow("own nickname") << "Ann"
                                      << "ann" << kOwnId << "T"
                                      << "Ann";
        QTest::newRow("own login id") << ""
                                      << "ann" << kOwnId << "T"
                                      << "ann";
        QTest::newRow("own, no names") << ""
                                       << "" << kOwnId << "T"
                                       << "我";
        QTest::newRow("unknown sender, no title") << "Ann"
                                                  << "ann"
                                                  << "u9"
                                                  << ""
                                                  << "聊天记录";
    }
    void mergedSenderNames()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, loginId);
        QFETCH(QString, sender);
        QFETCH(QString, title);
        QFETCH(QString, name);
        UserModel me;
        me.id = kOwnId;
        me.loginId = loginId;
        // An empty column leaves the nickname unset, so the row tests an absent nickname rather
        // than an empty one.
        if (!nickname.isEmpty())
            me.nickname = nickname;
        const Json payload = buildMergedPayload({ message(sender) }, title, {}, me);
        QCOMPARE(
            QString::fromStdString(payload["items"][0]["sender_name"].get<std::string>()), name);
        if (title.isEmpty())
            QCOMPARE(payload["title"].get<std::string>(), std::string("聊天记录"));
    }

    // A card is measured as the server reads it: compact UTF-8, its list cut to the items a
    // reader keeps and their count after the other members. The newest items that would fit on
    // their own are counted on the way.
    void mergedCardSize()
    {
        // Wraps the card under "card_payload", dumps it, parses it back with stated counts ignored
        // and dumps the card alone; the result is the compact UTF-8 byte size the test treats as
        // what the server reads.
        const auto asServerKeeps = [](const Json &card) {
            const std::optional<Json> read = json::parse(
                json::dump(Json { { "card_payload", card } }), nullptr, json::StatedCount::Ignored);
            return json::dump(read->at("card_payload")).size();
        };
        UserModel me;
        me.id = kOwnId;
        me.nickname = QStringLiteral("安");
        QList<MessageModel> few;
        // Three short texts of mixed length, all timed one second before kNow; the middle one is
        // then given to u2.
        for (const char *text : { "你好", "周末一起去爬山吗？", "好" }) {
            MessageModel m = message(kOwnId, QStringLiteral("text"), isoAt(1000));
            m.content = QString::fromUtf8(text);
            few << m;
        }
        few[1].senderId = QStringLiteral("u2");
        const Json card = buildMergedPayload(few, QStringLiteral("小组"), {}, me);
        const qsizetype bytes = asServerKeeps(card);
        // The measure reports the same byte size. With a limit equal to that size all three items
        // fit, one byte less lets only two fit, and a limit of zero fits none.
        QCOMPARE(measureMergedCard(card, bytes).bytes, bytes);
        QCOMPARE(measureMergedCard(card, bytes).fittingItems, 3);
        QCOMPARE(measureMergedCard(card, bytes - 1).fittingItems, 2);
        QCOMPARE(measureMergedCard(card, 0).fittingItems, 0);

        // One item more than json::kCardItemsKept, so the server's cut and the count of the rest
        // both come into play.
        const Json longCard = buildMergedPayload(
            QList<MessageModel>(qsizetype(json::kCardItemsKept) + 1, message(QStringLiteral("u2"))),
            QStringLiteral("小组"), {}, me);
        const qsizetype keptBytes = asServerKeeps(longCard);
        // The measured size is that of the kept form, not of the full list.
        QCOMPARE(measureMergedCard(longCard, keptBytes).bytes, keptBytes);
        // Without the count of the rest, the kept items make a card of their own.
        QCOMPARE(measureMergedCard(longCard, keptBytes - 1).fittingItems,
            qsizetype(json::kCardItemsKept));
    }

    void mergedCardRefusals_data()
    {
        QTest::addColumn<qsizetype>("chosen");
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<qsizetype>("fitting");
        QTest::addColumn<QString>("notice"); // empty: the card goes

        // 256 KiB, that is 262144 bytes, the bound both for the refusal text and the size column.
        const qsizetype bound = 256 * 1024;
        // A card exactly at the bound goes. One byte over is refused, naming how many of the
        // newest would fit; when none fit, the text offers only a one-by-one forward.
        QTest::newRow("at the bound") << qsizetype(20) << bound << qsizetype(20) << QString();
        QTest::newRow("one byte over") << qsizetype(20) << bound + 1 << qsizetype(19)
                                       << "所选 20 条消息合并后超过 256 KB "
                                          "的上限，未发送。最多可合并其中最新的 19 条，或逐条转发";
        QTest::newRow("not one fits")
            << qsizetype(1) << 2 * bound << qsizetype(0)
            << "所选 1 条消息合并后超过 256 KB 的上限，未发送，可逐条转发";
    }
    void mergedCardRefusals()
    {
        QFETCH(qsizetype, chosen);
        QFETCH(qsizetype, bytes);
        QFETCH(qsizetype, fitting);
        QFETCH(QString, notice);
        const std::optional<QString> refusal
            = mergedCardRefusal(chosen, { .bytes = bytes, .fittingItems = fitting }, 256 * 1024);
        QCOMPARE(refusal.value_or(QString()), notice);
        // A refusal is returned exactly when the expected notice is non-empty.
        QCOMPARE(refusal.has_value(), !notice.isEmpty());
    }

    void readers_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        // The name comes from the nickname, then the login id, then a fixed word for unknown; the
        // avatar letter is the first letter uppercased, or "?" when there is none.
        QTest::newRow("nickname") << "{\"nickname\":\"bob\",\"login_id\":\"b\"}"
                                  << "bob"
                                  << "B";
        QTest::newRow("login id") << "{\"login_id\":\"cat\"}"
                                  << "cat"
                                  << "C";
        QTest::newRow("neither") << "{\"read_at\":\"x\"}"
                                 << "未知"
                                 << "?";
        // An empty nickname is kept as an empty name rather than falling back, and gives the "?"
        // letter.
        QTest::newRow("empty nickname") << "{\"nickname\":\"\"}"
                                        << ""
                                        << "?";
    }
    void readers()
    {
        QFETCH(QString, record);
        QFETCH(QString, name);
        QFETCH(QString, letter);
        const auto list
            = ReadReceipt::listFromJson(Json::array({ Json::parse(record.toStdString()) }));
        QVERIFY(list);
        QCOMPARE(list->first().displayName(), name);
        QCOMPARE(Avatar::letterFor(list->first().letterSource()), letter);
    }

    void readListThatIsNoList()
    {
        // A non-array gives no list, an array of non-objects gives no list, and an empty array
        // gives an empty list.
        QVERIFY(!ReadReceipt::listFromJson(Json::object()));
        QVERIFY(!ReadReceipt::listFromJson(Json::array({ 1, 2 })));
        QCOMPARE(ReadReceipt::listFromJson(Json::array())->size(), 0);
    }

    void exportFile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // Text content is written as given; JSON content is pretty-printed with two-space indent
        // and a trailing newline.
        QTest::newRow("text") << "{\"file_name\":\"chat-a.txt\",\"content\":\"[t] Ann: hi\"}"
                              << "txt"
                              << "chat-a.txt" << QByteArray("[t] Ann: hi");
        QTest::newRow("json indented")
            << "{\"file_name\":\"c.json\",\"content\":[{\"id\":\"m1\"}]}"
            << "json"
            << "c.json" << QByteArray("[\n  {\n    \"id\": \"m1\"\n  }\n]\n");
        // Any folder part of the server's name is dropped, leaving only the base name.
        QTest::newRow("folders dropped") << "{\"file_name\":\"../../etc/x.txt\",\"content\":\"\"}"
                                         << "txt"
                                         << "x.txt" << QByteArray();
        // With no name, one is made from the chat id with its colon replaced; a name whose suffix
        // does not match the format gets the format appended.
        QTest::newRow("no name") << "{\"content\":\"a\"}"
                                 << "txt"
                                 << "chat-u1_u2.txt" << QByteArray("a");
        QTest::newRow("wrong suffix") << "{\"file_name\":\"c.exe\",\"content\":\"a\"}"
                                      << "json"
                                      << "c.exe.json" << QByteArray("a");
    }
    void exportFile()
    {
        QFETCH(QString, answer);
        QFETCH(QString, format);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        // The answer is parsed into an optional so both helpers take the same shape they get from
        // the server.
        const std::optional<Json> data = Json::parse(answer.toStdString());
        QCOMPARE(exportFileName(data, kChat, format), name);
        QCOMPARE(exportFileBytes(data, format), bytes);
    }

    // ---- Against the local server ----

    void init()
    {
        // Only the "on" slots get a server; the rule slots above return here and cleanup then
        // skips everything.
        if (!QByteArray(QTest::currentTestFunction()).startsWith("on"))
            return;
        devserver::StateBuilder builder;
        // Three users; Ann and Bob are friends with the private chat kChat, and all three sit in
        // the group kGroup, the forward target.
        builder.user("u1", "ann", "ann-pass", "Ann")
            .user("u2", "bob", "bob-pass", "Bob")
            .user("u3", "cat", "cat-pass", "Cat")
            .friends("u1", "u2")
            .privateChat(kChat, "u1", "u2")
            .group(kGroup, "Team", { "u1", "u2", "u3" });
        // Four messages alternate senders: odd numbers from u2, even from u1. So "hello 1" and
        // "hello 3" are Bob's and "hello 2" and "hello 4" are Ann's, which the tests rely on.
        for (int i = 1; i <= 4; ++i)
            builder.message(kChat, i % 2 ? "u2" : "u1", QStringLiteral("hello %1").arg(i));
        m_fixture = std::make_unique<test::DevServerFixture>(builder.build());
        m_install = std::make_unique<test::Install>();
        // The sign-in is stored before initialize, so the state starts signed in as Ann.
        install().storeSignIn(kAnn);
        test::await(newState().initialize());
        QVERIFY(m_state->account().currentUser());
        // Pushed events are detached here; onRecallWhileChosen attaches them to the socket again
        // when it needs pushes.
        m_state->events().detach();
        // Waits until the conversation list holds at least the private chat and the group, so the
        // forward picker has its targets.
        QTRY_VERIFY(m_state->conversations().list().size() >= 2);
        m_folder = std::make_unique<QTemporaryDir>();
        m_backdrops = std::make_unique<ChatBackdropStore>(
            install().prefs(), m_folder->filePath(QStringLiteral("backdrops")), install().clock);
        m_outbox = std::make_unique<MessageOutbox>(m_state->api(), install().clock);
        m_window = std::make_unique<QWidget>();
        // The window and navigator share one fixed size so row positions and clicks land the same
        // way on each run.
        m_window->resize(480, 720);
        m_navigator = new Navigator(m_window.get());
        m_navigator->resize(480, 720);
        m_notices = new NoticeHost(m_window.get(), install().clock);
        m_window->show();
        // Cleared on each run since the member outlives a single slot.
        m_evicted.clear();
    }
    void cleanup()
    {
        // No fixture means a rule slot; there is nothing to tear down.
        if (!m_fixture)
            return;
        // The server is settled first so no answer is still in flight when the widgets go.
        QVERIFY(m_fixture->settle());
        // Destroying the window also destroys the navigator and notice host; their QPointers turn
        // null.
        m_window.reset();
        // The pages' tasks end from the event loop once their navigator is gone.
        QTRY_VERIFY(std::all_of(m_pages.begin(), m_pages.end(),
            [](const QCoro::Task<QVariant> &page) { return page.isReady(); }));
        m_pages.clear();
        // Objects queued with deleteLater are destroyed now, before the outbox and backdrop store
        // they were built against are reset and the fixture stops.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_outbox.reset();
        m_backdrops.reset();
        stopFixture();
    }

    // A right click opens the sheet with the message's entries; copy puts the text on the
    // clipboard.
    void onRightClickAndCopy()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        QTRY_VERIFY(list->isVisible());
        const QString id = byContent(*screen, QStringLiteral("hello 1")).id;
        // Finds the history row of "hello 1" and clicks its centre with the right button, as a
        // user would.
        const QModelIndex index
            = screen->chat().history().index(screen->chat().history().rowOfMessage(id));
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualRect(index).center());
        auto *sheet = waitForChild<BottomSheet>(QStringLiteral("messageActionsSheet"));
        QVERIFY(sheet);
        // Another's message: no recall.
        QVERIFY(!sheet->findChild<QWidget *>(QStringLiteral("action_recall")));
        // The header is the message's time, small and muted.
        auto *time = sheet->findChild<QLabel *>(QStringLiteral("sheetTitle"));
        QVERIFY(time && time->isVisible());
        const auto theme = VeyTheme::of(sheet);
        // Pins both the theme's small body size and the header's font at the current text scale.
        QCOMPARE(theme->textTheme.bodySmall.fontSize, 12.0);
        QCOMPARE(time->font(), theme->textTheme.bodySmall.font(VeyTheme::textScaleAt(sheet)));
        QCOMPARE(time->palette().color(QPalette::WindowText), theme->palette.muted);
        QVERIFY(press(QStringLiteral("action_copy")));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hello 1"));
        QCOMPARE(noticeText(), QStringLiteral("已复制到剪贴板"));
    }

    // Recall of an own message reaches the server; another's is refused with the server's text.
    void onRecall()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        const MessageModel own = byContent(*screen, QStringLiteral("hello 2"));
        // The action is awaited directly, without the sheet; "hello 2" is Ann's, so the server
        // marks it recalled and no notice shows.
        test::await(screen->actions()._recall(own));
        QVERIFY(serverMessage(own.id)->isRecalled);
        QVERIFY(noticeText().isEmpty());
        // "hello 1" is Bob's; the server refuses and its own text becomes the notice.
        test::await(screen->actions()._recall(byContent(*screen, QStringLiteral("hello 1"))));
        QCOMPARE(noticeText(), QStringLiteral("只能撤回自己发送的消息"));
    }

    // Delete asks nothing and takes the row away once the server agreed.
    void onDelete()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        const MessageModel m = byContent(*screen, QStringLiteral("hello 3"));
        test::await(screen->actions()._deleteMessage(m));
        QVERIFY(!screen->chat().history().contains(m.id));
        // Four messages before, three after.
        QCOMPARE(screen->chat().messages().size(), 3);
        QCOMPARE(noticeText(), QStringLiteral("消息已删除"));
        // Null because a deleted message is no longer visible to Ann.
        QVERIFY(!serverMessage(m.id));
    }

    void onFavorite()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        const MessageModel m = byContent(*screen, QStringLiteral("hello 1"));
        test::await(screen->actions()._favorite(m));
        QCOMPARE(noticeText(), QStringLiteral("已收藏"));
        const auto favorites = server().state().favorites().of(kOwnId);
        QCOMPARE(favorites.size(), 1);
        QCOMPARE(favorites.first()->messageId, m.id);
    }

    // Three chosen messages arrive in the group in the order they were written; the selection
    // ends.
    void onForwardSelected()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        // Chosen out of order (3, 1, 2); the forward still sends them oldest first.
        screen->chat().startSelecting(byContent(*screen, QStringLiteral("hello 3")).id);
        screen->chat().toggleSelected(byContent(*screen, QStringLiteral("hello 1")).id);
        screen->chat().toggleSelected(byContent(*screen, QStringLiteral("hello 2")).id);
        auto *bar = screen->findChild<ChatSelectionBar *>(QStringLiteral("chatSelectionBar"));
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("chatSelectionTitle"))->text(),
            QStringLiteral("已选择 3"));
        QVERIFY(press(QStringLiteral("chatForwardSelected")));
        auto *picker = waitForChild<BottomSheet>(QStringLiteral("forwardPicker"));
        QVERIFY(picker);
        // This chat is not offered.
        QVERIFY(!picker->findChild<QWidget *>(QStringLiteral("forwardTarget_") + kChat));
        // The picker lists the group by id; pressing it starts the forward at once.
        QVERIFY(press(QStringLiteral("forwardTarget_") + kGroup));
        QTRY_COMPARE(noticeText(), QStringLiteral("已转发 3 条"));
        // Read as Bob, a member of the group.
        QCOMPARE(serverContents(kGroup), (QStringList { "hello 1", "hello 2", "hello 3" }));
        QVERIFY(!screen->chat().isSelecting());
        QVERIFY(screen->chat().selectedIds().isEmpty());
        QVERIFY(!bar->isVisible());
    }

    // Closing the picker keeps the selection and sends nothing.
    void onForwardPickerClosed()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        screen->chat().startSelecting(byContent(*screen, QStringLiteral("hello 3")).id);
        // Started without awaiting, because the forward waits on the picker that the test then
        // dismisses.
        startDetached(screen->actions().forwarding()._forwardSelected(), QStringLiteral("test"));
        auto *picker = waitForChild<BottomSheet>(QStringLiteral("forwardPicker"));
        QVERIFY(picker);
        // Closes the picker without choosing a target.
        picker->dismiss();
        QTRY_VERIFY(!m_window->findChild<BottomSheet *>(QStringLiteral("forwardPicker")));
        QVERIFY(screen->chat().isSelecting());
        QCOMPARE(screen->chat().selectedIds().size(), 1);
        QVERIFY(serverContents(kGroup).isEmpty());
    }

    // The chosen messages go as one card, newest first, titled by the chat.
    void onMergeForward()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        // One message from each side: "hello 1" is Bob's, "hello 2" is Ann's.
        screen->chat().startSelecting(byContent(*screen, QStringLiteral("hello 1")).id);
        screen->chat().toggleSelected(byContent(*screen, QStringLiteral("hello 2")).id);
        QVERIFY(press(QStringLiteral("chatMergeForwardSelected")));
        QVERIFY(press(QStringLiteral("forwardTarget_") + kGroup));
        QTRY_COMPARE(noticeText(), QStringLiteral("已合并转发 2 条"));
        devserver::DevState &state = server().state();
        const auto messages
            = state.chats().visibleMessages(*state.chats().chatById(kGroup), kOwnId);
        QCOMPARE(messages.size(), size_t(1));
        const devserver::DevMessage &card = *messages.front();
        QCOMPARE(card.contentType, QStringLiteral("merged"));
        // The card's title is the chat's title, "Bob", given when the screen was opened.
        QCOMPARE(card.cardPayload["title"].get<std::string>(), std::string("Bob"));
        QCOMPARE(card.cardPayload["items"].size(), size_t(2));
        // Items are newest first: Ann's "hello 2" comes before Bob's "hello 1".
        QCOMPARE(
            card.cardPayload["items"][0]["content"].get<std::string>(), std::string("hello 2"));
        QCOMPARE(
            card.cardPayload["items"][0]["sender_name"].get<std::string>(), std::string("Ann"));
        QCOMPARE(
            card.cardPayload["items"][1]["sender_name"].get<std::string>(), std::string("Bob"));
        QVERIFY(!screen->chat().isSelecting());
    }

    // A choice whose card would pass the server's bound is told before a target is asked for,
    // and nothing leaves; with one message fewer the card goes, every text whole.
    void onMergeForwardOverTheBound()
    {
        // Each about 15 KB as an item: 17 make a card within 256 KiB, 18 do not.
        const QString text(5000, QChar(0x4E2D));
        // Sent through the API before the chat opens, so all 18 are in the loaded history.
        for (int i = 0; i < 18; ++i) {
            QVERIFY(test::await(
                m_state->api().sendMessage(kChat, QStringLiteral("text"), { .content = text }))
                        .isSuccess());
        }
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        QStringList longTexts;
        for (const MessageModel &m : screen->chat().messages()) {
            if (m.content == text)
                longTexts << m.id;
        }
        QCOMPARE(longTexts.size(), 18);
        screen->chat().startSelecting(longTexts.first());
        for (const QString &id : longTexts.mid(1))
            screen->chat().toggleSelected(id);
        // Requests are recorded from here on, so the check below sees only what the merge attempt
        // sent.
        server().recordRequests(true);
        server().clearRequests();

        QVERIFY(press(QStringLiteral("chatMergeForwardSelected")));
        // The refusal shows right after the press, before any picker opens.
        QTRY_COMPARE(noticeText(),
            QStringLiteral("所选 18 条消息合并后超过 256 KB 的上限，未发送。"
                           "最多可合并其中最新的 17 条，或逐条转发"));
        QVERIFY(m_fixture->settle());
        QVERIFY(!m_window->findChild<BottomSheet *>(QStringLiteral("forwardPicker")));
        const QList<devserver::DevRequest> &requests = server().requests();
        // No send request reached the server at all.
        QVERIFY(std::none_of(requests.begin(), requests.end(), [](const devserver::DevRequest &r) {
            return r.path.endsWith(QLatin1String("/api/chat/send"));
        }));
        QVERIFY(serverContents(kGroup).isEmpty());
        // The whole choice is kept so the user can trim it.
        QCOMPARE(screen->chat().selectedIds().size(), 18);
        // The server would have refused that card.
        QList<MessageModel> chosen;
        for (const QString &id : longTexts)
            chosen << *screen->chat().history().find(id);
        // Builds the same 18-item card directly and sends it, to show the server itself rejects it
        // with 422, so the client's bound matches the server's.
        MessageSendFields over;
        over.cardPayload = buildMergedPayload(chosen, screen->chat().title(),
            screen->chat().memberNames(), m_state->account().currentUser());
        const ApiResponse refused
            = test::await(m_state->api().sendMessage(kGroup, QStringLiteral("merged"), over));
        QCOMPARE(refused.statusCode, 422);

        m_notices->hideNotice();
        // Taking out the last id leaves 17, which the refusal said would fit.
        screen->chat().toggleSelected(longTexts.last());
        QVERIFY(press(QStringLiteral("chatMergeForwardSelected")));
        QVERIFY(press(QStringLiteral("forwardTarget_") + kGroup));
        QTRY_COMPARE(noticeText(), QStringLiteral("已合并转发 17 条"));
        devserver::DevState &state = server().state();
        const auto sent = state.chats().visibleMessages(*state.chats().chatById(kGroup), kOwnId);
        QCOMPARE(sent.size(), size_t(1));
        const Json &items = sent.front()->cardPayload["items"];
        QCOMPARE(items.size(), size_t(17));
        // Each item keeps its full text, none cut to make the card fit.
        for (const Json &item : items)
            QCOMPARE(json::toQString(item["content"]), text);
    }

    // A message its sender recalls while it is chosen never leaves again: recalled before the
    // picker opened or while it stood, it stays out of the merged card and of the one-by-one
    // forward, and the notice says so.
    void onRecallWhileChosen()
    {
        // Attaches pushed events so Bob's recalls reach the open chat.
        m_state->events().attach(m_state->ws());
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        // Waits for Ann's socket on the server, so no recall push is missed.
        QVERIFY(test::waitUntil([this] { return !server().sockets(kOwnId).isEmpty(); }));
        // A second API client signed in as Bob, the sender of "hello 1" and "hello 3", does the
        // recalls.
        ApiService bob;
        const ApiResponse signIn
            = test::await(bob.login(QStringLiteral("bob"), QStringLiteral("bob-pass"), false, {}));
        QVERIFY(signIn.isSuccess());
        bob.setAccessToken(json::lenientString(*signIn.data, "access_token"));
        // Recalls by content and waits until the pushed event marks the loaded row recalled.
        const auto recall = [&](const QString &text) {
            const QString id = byContent(*screen, text).id;
            return test::await(bob.recallMessage(id)).isSuccess()
                && test::waitUntil([&] { return screen->chat().history().find(id)->isRecalled; });
        };
        const QString own = byContent(*screen, QStringLiteral("hello 2")).id;
        const QString first = byContent(*screen, QStringLiteral("hello 1")).id;
        screen->chat().startSelecting(own);
        screen->chat().toggleSelected(first);
        screen->chat().toggleSelected(byContent(*screen, QStringLiteral("hello 3")).id);
        // "hello 3" is recalled before the picker opens.
        QVERIFY(recall(QStringLiteral("hello 3")));

        QVERIFY(press(QStringLiteral("chatMergeForwardSelected")));
        QVERIFY(waitForChild<BottomSheet>(QStringLiteral("forwardPicker")));
        // "hello 1" is recalled while the picker stands.
        QVERIFY(recall(QStringLiteral("hello 1")));
        QVERIFY(press(QStringLiteral("forwardTarget_") + kGroup));
        // Only Ann's "hello 2" goes; the two recalled ones are counted in the notice.
        QTRY_COMPARE(noticeText(), QStringLiteral("已合并转发 1 条，2 条已撤回，未转发"));
        devserver::DevState &state = server().state();
        const auto sent = state.chats().visibleMessages(*state.chats().chatById(kGroup), kOwnId);
        QCOMPARE(sent.size(), size_t(1));
        const Json &items = sent.front()->cardPayload["items"];
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0]["content"].get<std::string>(), std::string("hello 2"));
        QVERIFY(!screen->chat().isSelecting());

        m_notices->hideNotice();
        // A second round one by one: "hello 2" and the recalled "hello 1".
        screen->chat().startSelecting(own);
        screen->chat().toggleSelected(first);
        startDetached(screen->actions().forwarding()._forwardSelected(), QStringLiteral("test"));
        QVERIFY(press(QStringLiteral("forwardTarget_") + kGroup));
        QTRY_COMPARE(noticeText(), QStringLiteral("已转发 1 条，1 条已撤回，未转发"));
        // Read as Ann: the empty entry is the merged card from the first round, which has no text
        // content, then "hello 2".
        QCOMPARE(serverContents(kGroup, kOwnId), (QStringList { QString(), "hello 2" }));
    }

    // A reader scrolled back further than a catch-up reads keeps the rows there as the chat heard
    // them: one recalled while the push line was down still shows its text. It never leaves in a
    // merged card all the same: the chosen rows the chat may have missed a recall of are asked
    // about first, a page for the far ones, and the row shows recalled; one chosen while the
    // server is being asked stays behind. When that asking fails, nothing goes and the choice
    // stays, to be tried again.
    void onMergeForwardAfterAGap_data()
    {
        // Runs the same steps with the history check answering at once and with it failing first.
        QTest::addColumn<bool>("checkFails");
        QTest::newRow("the server answers") << false;
        QTest::newRow("its page fails at first") << true;
    }
    void onMergeForwardAfterAGap()
    {
        QFETCH(bool, checkFails);
        devserver::DevState &state = server().state();
        // 800 more messages are added straight into the server's state, making 804 with init's
        // four.
        for (int i = 1; i <= 800; ++i) {
            devserver::DevMessage more;
            more.chatId = kChat;
            more.senderId = i % 2 ? QStringLiteral("u2") : kOwnId;
            more.content = QStringLiteral("more %1").arg(i);
            state.chats().addMessage(std::move(more), server().now());
        }
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        const ChatHistoryModel &history = screen->chat().history();
        // Pages back until nothing older is left; each wait ends when the list grows or no more
        // pages remain.
        while (screen->chat().hasMore()) {
            const qsizetype had = history.messages().size();
            screen->chat().loadOlder();
            QVERIFY(test::waitUntil(
                [&] { return history.messages().size() > had || !screen->chat().hasMore(); }));
        }
        QCOMPARE(history.messages().size(), 804);
        // The reader is 650 messages back, beyond the pages a catch-up reads down what is shown
        // and above the oldest ones, which lie below the pages it reads around the reader.
        auto *list = screen->findChild<PaintedListView *>(QStringLiteral("chatHistory"));
        QVERIFY(list);
        // Scrolls so the row "more 150" sits at the top; 650 newer messages lie below it.
        const int readRow = history.rowOfMessage(byContent(*screen, QStringLiteral("more 150")).id);
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(bar->value() + list->visualRect(history.index(readRow)).top());
        QVERIFY(test::settle());
        QCOMPARE(history.messageAt(list->firstVisibleIndex().row())->content,
            QStringLiteral("more 150"));

        ApiService bob;
        const ApiResponse signIn
            = test::await(bob.login(QStringLiteral("bob"), QStringLiteral("bob-pass"), false, {}));
        QVERIFY(signIn.isSuccess());
        bob.setAccessToken(json::lenientString(*signIn.data, "access_token"));
        const QString far = byContent(*screen, QStringLiteral("hello 3")).id;
        const QString near = byContent(*screen, QStringLiteral("more 799")).id;
        const QString late = byContent(*screen, QStringLiteral("more 3")).id;
        // A simulated disconnect; the three recalls happen while the push line is down, and the
        // reconnect starts the catch-up.
        test::raise(m_state->events(), WsEventType::disconnected);
        // far is "hello 3" among the oldest rows, near is "more 799" close to the newest, and late
        // is "more 3", chosen only later.
        for (const QString &id : { far, near, late })
            QVERIFY(test::await(bob.recallMessage(id)).isSuccess());
        test::raise(m_state->events(), WsEventType::reconnected);
        // The catch-up marks near recalled but does not reach far.
        QTRY_VERIFY(history.find(near)->isRecalled);
        QVERIFY(m_fixture->settle());
        // Beyond the catch-up's reach.
        QVERIFY(!history.find(far)->isRecalled);

        // The choice is far, "hello 4" and "more 700".
        screen->chat().startSelecting(far);
        screen->chat().toggleSelected(byContent(*screen, QStringLiteral("hello 4")).id);
        screen->chat().toggleSelected(byContent(*screen, QStringLiteral("more 700")).id);
        server().recordRequests(true);
        // The first round answers the history check with a 500 carrying a detail; that detail is
        // the notice, nothing is sent and all three stay chosen.
        if (checkFails) {
            server().answerNext(1, 500, R"({"detail":"服务器繁忙"})", "application/json",
                QStringLiteral("/veyra/api/chat/history"));
            QVERIFY(press(QStringLiteral("chatMergeForwardSelected")));
            QVERIFY(press(QStringLiteral("forwardTarget_") + kGroup));
            QTRY_COMPARE(noticeText(), QStringLiteral("服务器繁忙"));
            QVERIFY(m_fixture->settle());
            QVERIFY(serverContents(kGroup).isEmpty());
            QCOMPARE(screen->chat().selectedIds().size(), 3);
            m_notices->hideNotice();
        }
        server().clearRequests();
        // Holds the next history answer so the choice can change while the server is being asked.
        server().holdNext(1, QStringLiteral("/veyra/api/chat/history"));
        QVERIFY(press(QStringLiteral("chatMergeForwardSelected")));
        QVERIFY(press(QStringLiteral("forwardTarget_") + kGroup));
        QVERIFY(test::waitUntil([&] { return server().heldAnswers() == 1; }));
        // late, already recalled, is added while the check is pending; it must stay out of this
        // card.
        screen->chat().toggleSelected(late);
        server().releaseHeld();
        // far shows up as recalled once asked about and is counted; the other two go.
        QTRY_COMPARE(noticeText(), QStringLiteral("已合并转发 2 条，1 条已撤回，未转发"));
        const auto sent = state.chats().visibleMessages(*state.chats().chatById(kGroup), kOwnId);
        QCOMPARE(sent.size(), size_t(1));
        const Json &items = sent.front()->cardPayload["items"];
        QCOMPARE(items.size(), size_t(2));
        // Newest first: "more 700", then "hello 4".
        QCOMPARE(json::toQString(items[0]["content"]), QStringLiteral("more 700"));
        QCOMPARE(json::toQString(items[1]["content"]), QStringLiteral("hello 4"));
        QVERIFY(history.find(far)->isRecalled);
        const QList<devserver::DevRequest> &requests = server().requests();
        // Exactly one history request since the counter was cleared: one page covers the far rows.
        QCOMPARE(std::count_if(requests.begin(), requests.end(),
                     [](const devserver::DevRequest &request) {
                         return request.path.endsWith(QLatin1String("/api/chat/history"));
                     }),
            qsizetype(1));
    }

    // A chosen message deleted before the forward is skipped.
    void onForwardOfDeletedSelection()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        const MessageModel m = byContent(*screen, QStringLiteral("hello 4"));
        // "hello 4" is Ann's; it is chosen, then deleted, and its id stays in the selection.
        screen->chat().startSelecting(m.id);
        test::await(screen->actions()._deleteMessage(m));
        QCOMPARE(screen->chat().selectedIds().size(), 1);
        startDetached(screen->actions().forwarding()._forwardSelected(), QStringLiteral("test"));
        QVERIFY(press(QStringLiteral("forwardTarget_") + kGroup));
        // The deleted id is skipped, so the count is zero and nothing reaches the group.
        QTRY_COMPARE(noticeText(), QStringLiteral("已转发 0 条"));
        QVERIFY(serverContents(kGroup).isEmpty());
    }

    // Export saves the server's answer where the user chose; a failed write says so.
    void onExport()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        // The fake port replaces the save dialog; the test sets its answer before each export.
        auto port = std::make_shared<FakeSavePort>();
        screen->actions().setSavePort(port);
        const QString path = m_folder->filePath(QStringLiteral("out.txt"));
        port->path = path;
        startDetached(screen->actions()._exportChat(), QStringLiteral("test"));
        // Picks the text format from the export chooser.
        QVERIFY(press(QStringLiteral("exportTxt")));
        QTRY_COMPARE(noticeText(), QStringLiteral("导出成功"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(
            text.contains(QStringLiteral("hello 1")) && text.contains(QStringLiteral("hello 4")),
            qPrintable(text));
        QVERIFY(port->suggested.endsWith(QStringLiteral(".txt")));

        m_notices->hideNotice();
        // A folder that does not exist, so the write fails.
        port->path = m_folder->filePath(QStringLiteral("missing/out.json"));
        startDetached(screen->actions()._exportChat(), QStringLiteral("test"));
        QVERIFY(press(QStringLiteral("exportJson")));
        QTRY_VERIFY(noticeText().startsWith(QStringLiteral("导出文件写入失败")));
    }

    // Clearing asks first: cancel keeps everything, confirm empties the list.
    void onClearHistory()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        startDetached(screen->actions()._clearHistory(), QStringLiteral("test"));
        // Cancel closes the dialog and all four messages stay.
        QVERIFY(press(QStringLiteral("cancelButton")));
        QTRY_VERIFY(!m_window->findChild<QWidget *>(QStringLiteral("confirmDialog")));
        QCOMPARE(screen->chat().messages().size(), 4);

        startDetached(screen->actions()._clearHistory(), QStringLiteral("test"));
        QVERIFY(press(QStringLiteral("confirmButton")));
        QTRY_COMPARE(noticeText(), QStringLiteral("聊天记录已清空"));
        QVERIFY(screen->chat().messages().isEmpty());
        // The server shows nothing of the chat to Ann after clearing.
        QVERIFY(serverContents(kChat, kOwnId).isEmpty());
    }

    // A blank reason sends only the message id; cancelling sends nothing.
    void onReport()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        const MessageModel m = byContent(*screen, QStringLiteral("hello 1"));
        startDetached(screen->actions()._report(m), QStringLiteral("test"));
        QVERIFY(press(QStringLiteral("reportCancel")));
        QTRY_VERIFY(!m_window->findChild<QWidget *>(QStringLiteral("reportDialog")));
        QVERIFY(server().state().chats().reports().empty());

        startDetached(screen->actions()._report(m), QStringLiteral("test"));
        auto *reason = waitForChild<QPlainTextEdit>(QStringLiteral("reportReason"));
        QVERIFY(reason);
        // A reason of only spaces gives a report with no reason at all.
        reason->setPlainText(QStringLiteral("   "));
        QVERIFY(press(QStringLiteral("reportConfirm")));
        QTRY_COMPARE(noticeText(), QStringLiteral("举报已提交"));
        QCOMPARE(server().state().chats().reports().size(), size_t(1));
        QVERIFY(!server().state().chats().reports().front().reason);
    }

    // A report the server refuses tells the server's reason and keeps what the user wrote: the
    // dialog comes back holding the reason, and it goes once the server takes it.
    void onReportRefused()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        const MessageModel m = byContent(*screen, QStringLiteral("hello 1"));
        devserver::ChatState &chats = server().state().chats();
        QStringList open;
        // One hundred open reports by Ann reach the server's limit on pending reports.
        for (int i = 0; i < 100; ++i)
            open << chats.addReport(kOwnId, m.id, std::nullopt, QDateTime::currentDateTimeUtc()).id;
        // A long reason, 800 repeats of one sentence, to check it comes back whole.
        const QString written = QStringLiteral("一直发广告。").repeated(800);
        startDetached(screen->actions()._report(m), QStringLiteral("test"));
        auto *reason = waitForChild<QPlainTextEdit>(QStringLiteral("reportReason"));
        QVERIFY(reason);
        reason->setPlainText(written);
        QVERIFY(press(QStringLiteral("reportConfirm")));
        // The refusal says why.
        QTRY_COMPARE(
            noticeText(), QStringLiteral("举报失败：待处理的举报已达100条，请等运营处理后再举报"));
        // The first field may be deleted or hidden when the dialog goes; QPointer lets the wait
        // see either.
        const QPointer<QPlainTextEdit> first(reason);
        QVERIFY(test::waitUntil([&] { return !first || !first->isVisible(); }));
        // Then finds the visible reason field among any that exist, since the old one may linger
        // hidden.
        QVERIFY(test::waitUntil([&] {
            const auto fields
                = m_window->findChildren<QPlainTextEdit *>(QStringLiteral("reportReason"));
            const auto shown = std::find_if(fields.begin(), fields.end(),
                [](const QPlainTextEdit *field) { return field->isVisible(); });
            reason = shown == fields.end() ? nullptr : *shown;
            return reason != nullptr;
        }));
        // The dialog that came back holds exactly what the user wrote.
        QCOMPARE(static_cast<VeyPlainTextEdit *>(reason)->text(), written);
        // Resolving the open reports takes the limit away, so the second try is accepted.
        for (const QString &id : open)
            chats.reportById(id)->resolved = true;
        QVERIFY(press(QStringLiteral("reportConfirm")));
        QTRY_COMPARE(noticeText(), QStringLiteral("举报已提交"));
        QCOMPARE(chats.reports().back().reason, std::optional<QString>(written));
    }

    // Entering multi-select from the sheet starts with one message; taking it out leaves the
    // mode on with the forward buttons off.
    void onMultiSelectFromTheSheet()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        const QString id = byContent(*screen, QStringLiteral("hello 2")).id;
        // Opens the action sheet for the message, as a right click would.
        startDetached(screen->actions().showActions(id), QStringLiteral("test"));
        QVERIFY(press(QStringLiteral("action_multi_select")));
        QTRY_VERIFY(screen->chat().isSelecting());
        QCOMPARE(screen->chat().selectedIds(), QSet<QString> { id });
        // Taking out the only chosen id leaves selection mode on with a count of zero.
        screen->chat().toggleSelected(id);
        QVERIFY(screen->chat().isSelecting());
        auto *bar = screen->findChild<ChatSelectionBar *>(QStringLiteral("chatSelectionBar"));
        QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("chatSelectionTitle"))->text(),
            QStringLiteral("已选择 0"));
        QVERIFY(!bar->findChild<QPushButton *>(QStringLiteral("chatForwardSelected"))->isEnabled());
        QVERIFY(!bar->findChild<QPushButton *>(QStringLiteral("chatMergeForwardSelected"))
                     ->isEnabled());
        // The message input is hidden while selecting.
        QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("chatInput"))->isVisible());
        QVERIFY(press(QStringLiteral("chatSelectionClose")));
        QVERIFY(!screen->chat().isSelecting());
    }

    // The read list of a message nobody else has read shows its empty line.
    void onReadList()
    {
        ChatScreen *screen = open(kChat);
        QVERIFY(screen);
        // "hello 2" is Ann's own message, read by nobody else.
        startDetached(
            screen->actions()._showReadList(byContent(*screen, QStringLiteral("hello 2"))),
            QStringLiteral("test"));
        auto *sheet = waitForChild<BottomSheet>(QStringLiteral("readListSheet"));
        QVERIFY(sheet);
        sheet->dismiss();
    }
};

// Defines the test's main for this suite.
VEYRA_TEST_MAIN(TestMessageActions)
#include "tst_message_actions.moc"
