/*
 * Tests the chat composer against the local dev server. Each test signs Ann in on a seeded state,
 * opens a private chat or a group through the navigator, and drives the input field, send button,
 * plus panel and bottom sheets with simulated keys and clicks. It then checks the chat model, the
 * stored draft and the send request the server recorded. The fake media picker is put into the
 * context before each screen is built, so picks answer with the paths a test set, and camera picks
 * throw.
 */
#include "../groups/pane_run.h"
#include "devserver/state_builder.h"
#include "fake_media_picker.h"
#include "providers/app_state.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/composer/composer.h"
#include "screens/chat/composer/plus_panel.h"
#include "screens/chat/composer/reply_bar.h"
#include "screens/chat/open/chat_history_model.h"
#include "support/settle.h"
#include "support/suite.h"
#include "widgets/bottom_sheet.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace veyra;
using namespace veyra::test;

namespace {

// Ann signs in for every test; her id u1 is the one storedDraft reads drafts under.
constexpr SeedAccount kAnn { "u1", "ann", "ann-pass" };
const QString kChat = QStringLiteral("u1:u2");
const QString kOwnGroup = QStringLiteral("g1"); // Ann owns it
const QString kOtherGroup = QStringLiteral("g2"); // Bob owns it

// Builds the seed: three users, Ann and Bob as friends sharing the private chat, a group Ann owns
// and one she only belongs to. Every message in the private chat comes from Bob, so any of them is
// a reply target titled with Bob's name.
devserver::DevState composerState()
{
    devserver::StateBuilder builder;
    builder.user("u1", "ann", "ann-pass", "Ann")
        .user("u2", "bob", "bob-pass", "Bob")
        .user("u3", "cat", "cat-pass", "Cat")
        .friends("u1", "u2")
        .privateChat(kChat, "u1", "u2")
        .group(kOwnGroup, "Team", { "u1", "u2", "u3" })
        .group(kOtherGroup, "Club", { "u2", "u1" });
    // Three messages, "hello 1" to "hello 3", so the private chat opens with history to reply to.
    for (int i = 1; i <= 3; ++i)
        builder.message(kChat, "u2", QStringLiteral("hello %1").arg(i));
    // The remark is written onto the built state through the friendship declared above; the card
    // test expects it in the list while the card itself carries Bob's nickname.
    devserver::DevState state = builder.build();
    // Ann's private name for Bob, which is hers alone.
    state.social().friendOf(QStringLiteral("u1"), QStringLiteral("u2"))->remark
        = QStringLiteral("Bobby");
    return state;
}

} // namespace

// PaneTestBase provides the run, server, navigator and notices; m_picker is made anew in init and
// handed to every screen openChat builds.
class TestComposer : public PaneTestBase
{
    Q_OBJECT

    std::shared_ptr<FakeMediaPicker> m_picker;
    // Lives as long as the test object and holds the picture and text file that
    // pictureAndFileArriveAsTheirKinds writes for the picker to answer with.
    QTemporaryDir m_files;

    // Puts the fake picker into the changed context before building the screen, so the screen's
    // services pick through it. Returns null if the chat never finishes loading or never shows, so
    // a caller's QVERIFY(screen) fails instead of using a half-open screen.
    ChatScreen *openChat(const QString &chatId)
    {
        TestContext &changed = changedContext();
        changed.system.mediaPicker = m_picker;
        const ScreenContext picking = changed.context();
        auto *screen = new ChatScreen(picking, OpenChatArgs { chatId, QStringLiteral("Chat"), {} },
            OpenChatServices::of(picking));
        // The push task is held but never awaited: the test carries on while the screen stays on
        // the navigator.
        const QCoro::Task<QVariant> unawaited = navigator()->push(screen);
        if (!waitUntil([screen] { return !screen->chat().isLoading() && screen->isVisible(); }))
            return nullptr;
        return screen;
    }
    // Opens a group once the conversation list and the chat information are in, so the
    // picker knows the chat is a group and the user's role.
    ChatScreen *openGroup(const QString &chatId)
    {
        test::await(context().store->conversations->refreshConversations());
        ChatScreen *screen = openChat(chatId);
        // Null also when the role never arrives within waitUntil's limit.
        if (!screen || !waitUntil([screen] { return screen->chat().myRole().has_value(); }))
            return nullptr;
        return screen;
    }

    static QPlainTextEdit *input(ChatScreen *screen) { return screen->composer().field(); }
    static QAbstractButton *sendButton(ChatScreen *screen)
    {
        return screen->findChild<QAbstractButton *>(QStringLiteral("chatSend"));
    }
    // Focusing and moving the cursor to the end makes keyClicks append to the text already there,
    // as when "more" follows "  hi  " during a send.
    static void type(ChatScreen *screen, const QString &text)
    {
        input(screen)->setFocus();
        input(screen)->moveCursor(QTextCursor::End);
        QTest::keyClicks(input(screen), text);
    }

    // Empty when no draft is stored, as after a send that emptied an untouched field.
    std::optional<DraftSnapshot> storedDraft(const QString &chatId)
    {
        return DraftStore::load(install().prefs(), QStringLiteral("u1"), chatId);
    }

    // Walks the recorded requests newest first and returns the latest whose path ends in
    // /api/chat/send; null when no send was recorded.
    const devserver::DevRequest *lastSend()
    {
        const QList<devserver::DevRequest> &requests = server().requests();
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->path.endsWith(QLatin1String("/api/chat/send")))
                return &*it;
        }
        return nullptr;
    }

    BottomSheet *sheet() { return waitForOverlay<BottomSheet>(QStringLiteral("bottomSheet")); }
    // Its QVERIFYs return from this helper only; the calling test keeps running and its later
    // checks fail instead.
    void chooseRow(const QString &row)
    {
        BottomSheet *shown = sheet();
        QVERIFY(shown);
        auto *choice = shown->findChild<QWidget *>(row);
        QVERIFY2(choice, qPrintable(row));
        QTest::mouseClick(choice, Qt::LeftButton);
    }

    // Returns the first match in messages(), which holds the newest first:
    // sentTextLeavesInputAndDraft reads messages().first() as the message it just sent.
    const MessageModel *newestOfType(ChatScreen *screen, const QString &type)
    {
        for (const MessageModel &message : screen->chat().messages()) {
            if (message.contentType == type)
                return &message;
        }
        return nullptr;
    }

private Q_SLOTS:
    // The picker exists before sign-in so openChat can hand it on; recording starts here so
    // lastSend sees the test's sends.
    void init()
    {
        m_picker = std::make_shared<FakeMediaPicker>();
        QVERIFY(startSignedIn(composerState(), kAnn));
        server().recordRequests(true);
    }
    void cleanup()
    {
        stopRun();
        m_picker.reset();
    }

    // Text typed while the send runs stays; the sent reply and mentions leave the composer and
    // the draft keeps only the new text. The server gets the trimmed text and the reply.
    void typingDuringSendKeepsTheNewText()
    {
        ChatScreen *screen = openChat(kChat);
        QVERIFY(screen);
        // Copied, not referenced, because the message list gains the sent message during the test.
        const MessageModel target = screen->chat().messages().first();
        screen->startReply(target);
        auto *bar = screen->findChild<ReplyBar *>();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->titleText(), QStringLiteral("正在回复 Bob"));
        // The spaces check that the server gets "hi" trimmed while the field and draft keep the
        // text as typed.
        type(screen, QStringLiteral("  hi  "));
        QTest::mouseClick(sendButton(screen), Qt::LeftButton);
        // Still sending right after the click, so "more" lands while the request is in flight.
        QVERIFY(screen->chat().isSending());
        // The draft held at the start of the send is the text as typed, spaces and reply kept.
        type(screen, QStringLiteral("more"));
        QTRY_VERIFY(!screen->chat().isSending());
        // The field keeps "  hi  more" because it changed during the send; compare
        // sentTextLeavesInputAndDraft, where an untouched field is emptied.
        QCOMPARE(input(screen)->toPlainText(), QStringLiteral("  hi  more"));
        QVERIFY(!screen->chat().replyTarget());
        QVERIFY(!bar->isVisible());
        const MessageModel *sent = newestOfType(screen, QStringLiteral("text"));
        QVERIFY(sent);
        QCOMPARE(sent->content.value_or(QString()), QStringLiteral("hi"));
        QCOMPARE(sent->replyToMsgId.value_or(QString()), target.id);

        const devserver::DevRequest *request = lastSend();
        QVERIFY(request);
        const Json body = *json::parse(request->body);
        QCOMPARE(json::lenientString(body, "content").value_or(QString()), QStringLiteral("hi"));
        QCOMPARE(json::lenientString(body, "reply_to_msg_id").value_or(QString()), target.id);
        // With no mention chosen, the key is left out of the body rather than sent as an empty
        // list.
        QVERIFY(!body.contains("mentioned_user_ids"));

        // A draft stored while the send ran still names the reply; the one after it does not.
        const auto keptWithoutReply = [this] {
            const std::optional<DraftSnapshot> draft = storedDraft(kChat);
            return draft && draft->text == QStringLiteral("  hi  more") && !draft->replyToId;
        };
        // Retried because the draft without the reply is written some time after the send ends.
        QTRY_VERIFY(keptWithoutReply());
    }

    // An untouched input is emptied after a send and its stored draft removed.
    void sentTextLeavesInputAndDraft()
    {
        ChatScreen *screen = openChat(kChat);
        QVERIFY(screen);
        type(screen, QStringLiteral("ok"));
        QTest::mouseClick(sendButton(screen), Qt::LeftButton);
        QTRY_VERIFY(!screen->chat().isSending());
        QCOMPARE(input(screen)->toPlainText(), QString());
        QVERIFY(newestOfType(screen, QStringLiteral("text")));
        QCOMPARE(
            screen->chat().messages().first().content.value_or(QString()), QStringLiteral("ok"));
        // Lets pending work finish first, so a draft written late would still be found.
        QVERIFY(settle());
        QVERIFY(!storedDraft(kChat));
    }

    // A paste of hundreds of emoji is kept and sent whole: the composer holds what the server
    // takes, and no count of emoji is a bound.
    void aPasteOfEmojiIsSentWhole()
    {
        ChatScreen *screen = openChat(kChat);
        QVERIFY(screen);
        // 2 + 300×2 + 250×2 + 8 = 1110 UTF-16 units, since each party popper and each heart with
        // its variation selector takes two; the end marker shows nothing was cut from the tail.
        const QString pasted = QStringLiteral("恭喜") + QStringLiteral("🎉").repeated(300)
            + QStringLiteral("❤️").repeated(250) + QStringLiteral("PASTEEND");
        input(screen)->setFocus();
        QGuiApplication::clipboard()->setText(pasted);
        // Ctrl+V pastes through the field's own handling, as a user would, instead of setting the
        // text directly.
        QTest::keyClick(input(screen), Qt::Key_V, Qt::ControlModifier);
        QTest::mouseClick(sendButton(screen), Qt::LeftButton);
        QTRY_VERIFY(!screen->chat().isSending());
        const devserver::DevRequest *request = lastSend();
        QVERIFY(request);
        QCOMPARE(json::lenientString(*json::parse(request->body), "content").value_or(QString()),
            pasted);
        QVERIFY(!notices()->isShowingNotice());
    }

    // A line broken with Shift+Return leaves as a line feed, as one broken with Return does:
    // the chat list's summary and other clients break lines only there.
    void aLineBreakIsSentAsALineFeed()
    {
        ChatScreen *screen = openChat(kChat);
        QVERIFY(screen);
        type(screen, QStringLiteral("first"));
        // Qt's text edits insert a line separator for Shift+Return rather than a paragraph break;
        // the expected body shows it leaves as "\n", like the plain Return break, and neither key
        // sends.
        QTest::keyClick(input(screen), Qt::Key_Return, Qt::ShiftModifier);
        type(screen, QStringLiteral("second"));
        QTest::keyClick(input(screen), Qt::Key_Return);
        type(screen, QStringLiteral("third"));
        QTest::mouseClick(sendButton(screen), Qt::LeftButton);
        QTRY_VERIFY(!screen->chat().isSending());
        const devserver::DevRequest *request = lastSend();
        QVERIFY(request);
        QCOMPARE(json::lenientString(*json::parse(request->body), "content").value_or(QString()),
            QStringLiteral("first\nsecond\nthird"));
    }

    // Runs the failure once with the field left alone and once with field and reply cleared while
    // the request runs.
    void failedSendRestoresTheDraft_data()
    {
        QTest::addColumn<bool>("clearWhileSending");
        QTest::newRow("text left in the field") << false;
        QTest::newRow("field cleared while sending") << true;
    }
    void failedSendRestoresTheDraft()
    {
        QFETCH(bool, clearWhileSending);
        ChatScreen *screen = openChat(kChat);
        QVERIFY(screen);
        const MessageModel target = screen->chat().messages().first();
        screen->startReply(target);
        type(screen, QStringLiteral("hello"));
        // Makes the next single send answer 503 with a detail; that detail is the notice text
        // checked below.
        server().answerNext(1, 503, R"({"detail":"服务器忙"})", "application/json",
            QStringLiteral("/veyra/api/chat/send"));
        QTest::mouseClick(sendButton(screen), Qt::LeftButton);
        // Clearing field and reply mid-send checks that the failure restores the draft as it was
        // when the send began, not the field's state at failure.
        if (clearWhileSending) {
            input(screen)->selectAll();
            QTest::keyClick(input(screen), Qt::Key_Delete);
            QCOMPARE(input(screen)->toPlainText(), QString());
            screen->chat().setReplyTarget(std::nullopt);
        }
        QTRY_VERIFY(!screen->chat().isSending());
        QCOMPARE(noticeText(), QStringLiteral("服务器忙"));
        QCOMPARE(input(screen)->toPlainText(), QStringLiteral("hello"));
        QVERIFY(screen->chat().replyTarget());
        QCOMPARE(screen->chat().replyTarget()->id, target.id);
        // Retried because the draft is stored after the restore, not with it.
        QTRY_VERIFY(storedDraft(kChat).has_value());
        QCOMPARE(storedDraft(kChat)->text, QStringLiteral("hello"));
        QCOMPARE(storedDraft(kChat)->replyToId.value_or(QString()), target.id);
    }

    // The picker opens only in groups, offers everyone to the owner, and a chosen member
    // replaces the last "@" and goes out with the send.
    void mentionPickerInGroups()
    {
        ChatScreen *screen = openChat(kChat);
        QVERIFY(screen);
        // In a private chat "@" opens no sheet; settle gives a late sheet time to show before
        // checking, then the chat is popped to open the group.
        type(screen, QStringLiteral("hi @"));
        QVERIFY(settle());
        QVERIFY(!navigator()->findChild<BottomSheet *>(QStringLiteral("bottomSheet")));
        navigator()->pop();

        screen = openGroup(kOwnGroup);
        QVERIFY(screen);
        // Only the final "@" triggers the pick: choosing Bob gives "a@b c@Bob ", ten characters,
        // with the cursor after the trailing space at 10.
        type(screen, QStringLiteral("a@b c@"));
        BottomSheet *shown = sheet();
        QVERIFY(shown);
        QVERIFY(shown->findChild<QWidget *>(QStringLiteral("mentionEveryone")));
        // Row mentionMember1 is expected to be Bob, u2, the only id in mentionIds and in the sent
        // body.
        chooseRow(QStringLiteral("mentionMember1"));
        QTRY_COMPARE(input(screen)->toPlainText(), QStringLiteral("a@b c@Bob "));
        QCOMPARE(input(screen)->textCursor().position(), 10);
        QCOMPARE(screen->chat().mentionIds(), QSet<QString> { QStringLiteral("u2") });
        QTest::mouseClick(sendButton(screen), Qt::LeftButton);
        QTRY_VERIFY(!screen->chat().isSending());
        const Json body = *json::parse(lastSend()->body);
        QCOMPARE(json::optStringList(body, "mentioned_user_ids").value_or(QStringList()),
            QStringList { QStringLiteral("u2") });
        // Mentions are cleared once they have gone out with the send.
        QVERIFY(screen->chat().mentionIds().isEmpty());
    }

    // In Club Ann is a member, not the owner, so the sheet lists members but offers no everyone
    // row.
    void everyoneOnlyForOwnerOrAdmin()
    {
        ChatScreen *screen = openGroup(kOtherGroup);
        QVERIFY(screen);
        type(screen, QStringLiteral("@"));
        BottomSheet *shown = sheet();
        QVERIFY(shown);
        QVERIFY(shown->findChild<QWidget *>(QStringLiteral("mentionMember0")));
        QVERIFY(!shown->findChild<QWidget *>(QStringLiteral("mentionEveryone")));
    }

    void pictureAndFileArriveAsTheirKinds()
    {
        // A 64×48 picture saved as PNG, whose path the picker answers for the gallery pick.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString picturePath = m_files.filePath(QStringLiteral("sunset.png"));
        QVERIFY(picture.save(picturePath));
        const QString filePath = m_files.filePath(QStringLiteral("notes.txt"));
        QFile file(filePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("meeting notes\n");
        file.close();
        m_picker->image = picturePath;
        m_picker->file = filePath;

        ChatScreen *screen = openChat(kChat);
        QVERIFY(screen);
        Composer &composer = screen->composer();
        QTest::mouseClick(
            screen->findChild<QAbstractButton *>(QStringLiteral("chatPlusToggle")), Qt::LeftButton);
        QVERIFY(composer.plusPanel()->isVisible());
        // Cell 0 closes the panel and asks for a source in a sheet; the album row then sends the
        // picture.
        QTest::mouseClick(
            composer.plusPanel(), Qt::LeftButton, {}, composer.plusPanel()->cellRect(0).center());
        QCOMPARE(composer.panel(), Composer::Panel::None);
        chooseRow(QStringLiteral("mediaSourceAlbum"));
        QTRY_VERIFY(newestOfType(screen, QStringLiteral("image")));
        // Exactly one pick was asked: an image from the gallery.
        QCOMPARE(m_picker->asked, QStringList { QStringLiteral("image:gallery") });

        composer.setPanel(Composer::Panel::Plus);
        // Cell 3 picks a file directly with no sheet; it goes out named after the file and carries
        // a media URL.
        QTest::mouseClick(
            composer.plusPanel(), Qt::LeftButton, {}, composer.plusPanel()->cellRect(3).center());
        QTRY_VERIFY(newestOfType(screen, QStringLiteral("file")));
        const MessageModel *sent = newestOfType(screen, QStringLiteral("file"));
        QCOMPARE(sent->content.value_or(QString()), QStringLiteral("notes.txt"));
        QVERIFY(sent->mediaUrl && !sent->mediaUrl->isEmpty());
    }

    // The camera has no source here: the capture ends quietly, and a cancelled file dialog too.
    void cameraAndCancelShowNothing()
    {
        ChatScreen *screen = openChat(kChat);
        QVERIFY(screen);
        // Message count before the picks; neither pick may add to it.
        const qsizetype before = screen->chat().messages().size();
        Composer &composer = screen->composer();
        composer.setPanel(Composer::Panel::Plus);
        QTest::mouseClick(
            composer.plusPanel(), Qt::LeftButton, {}, composer.plusPanel()->cellRect(1).center());
        chooseRow(QStringLiteral("captureCamera"));
        // The camera pick throws after recording the ask, and the capture must end without a
        // notice.
        QTRY_COMPARE(m_picker->asked, QStringList { QStringLiteral("image:camera") });
        composer.setPanel(Composer::Panel::Plus);
        QTest::mouseClick(
            composer.plusPanel(), Qt::LeftButton, {}, composer.plusPanel()->cellRect(3).center());
        // The file pick answers an empty optional, since m_picker->file was never set, as a
        // cancelled dialog would.
        QTRY_COMPARE(m_picker->asked.size(), 2);
        QVERIFY(settle());
        QCOMPARE(noticeText(), QString());
        QCOMPARE(screen->chat().messages().size(), before);
    }

    // Listed under Ann's remark; the card carries Bob's own nickname.
    void cardCarriesTheFriendsNickname()
    {
        ChatScreen *screen = openChat(kChat);
        QVERIFY(screen);
        Composer &composer = screen->composer();
        composer.setPanel(Composer::Panel::Plus);
        // Cell 4 opens the friend list for a card; row cardFriend0 is Bob, shown under Ann's
        // remark "Bobby".
        QTest::mouseClick(
            composer.plusPanel(), Qt::LeftButton, {}, composer.plusPanel()->cellRect(4).center());
        BottomSheet *shown = sheet();
        QVERIFY(shown);
        auto *row = shown->findChild<QWidget *>(QStringLiteral("cardFriend0"));
        QVERIFY(row);
        const QList<QLabel *> labels = row->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
            [](const QLabel *label) { return label->text() == QStringLiteral("Bobby"); }));
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY(newestOfType(screen, QStringLiteral("card")));
        const MessageModel *card = newestOfType(screen, QStringLiteral("card"));
        QVERIFY(card->cardPayload);
        // The payload carries Bob's own nickname and ids, not the remark Ann sees in the list.
        QCOMPARE(json::lenientString(*card->cardPayload, "nickname"), QStringLiteral("Bob"));
        QCOMPARE(json::lenientString(*card->cardPayload, "user_id"), QStringLiteral("u2"));
        QCOMPARE(json::lenientString(*card->cardPayload, "login_id"), QStringLiteral("bob"));
    }
};

VEYRA_TEST_MAIN(TestComposer)
#include "tst_composer.moc"
