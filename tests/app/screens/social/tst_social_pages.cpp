// The bots, favorites and scanner pages against the local server.

#include "../groups/pane_run.h"
#include "screens/bots/bot_card.h"
#include "screens/bots/bot_guide_dialog.h"
#include "screens/bots/bot_screen.h"
#include "screens/favorites/favorites_rules.h"
#include "screens/favorites/favorites_screen.h"
#include "screens/qr/qr_my_code_screen.h"
#include "screens/qr/qr_scan_screen.h"
#include "screens/qr/qr_scan_source.h"
#include "screens/qr/qr_scan_view.h"
#include "screens/routes.h"
#include "support/await.h"
#include "support/suite.h"
#include "theme/text_label.h"
#include "utils/err.h"
#include "utils/text_cut.h"
#include "widgets/confirm_dialog.h"
#include "widgets/content_dialog.h"
#include "widgets/list/list_row.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/prompt_dialog.h"
#include "widgets/qr_code_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace veyra;
using namespace veyra::test;

namespace {

// Codes as the test hands them over, in place of the camera.
class FakeScanSource final : public QrScanSource
{
public:
    // Always reports a camera, so a screen given this source takes the scanning path rather than
    // the missing-camera path that the route's own source shows in withoutACameraTheScannerSaysSo.
    bool isAvailable() const override { return true; }
    // start and stop only flip the flag that isRunning reports, which lets a test see whether the
    // screen paused or resumed scanning after a code.
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    // Emits detected directly with a one-element list, so the screen's handler runs before show
    // returns; that is why the tests read isRunning and isTaken on the very next line without
    // waiting.
    void show(const QString &text) { Q_EMIT detected({ text }); }

private:
    // Starts false, so a true isRunning right after the push proves that the screen itself called
    // start.
    bool m_running = false;
};

// Dora and Eli; Dora owns a bot and a group with Eli; Finn's group has a number Dora can join.
devserver::DevState botsAndGroups()
{
    // u1 and u2 come from doraAndEli and u3 is added here. g1 holds u1 and u2, while g2 holds only
    // u3, so u1 is outside g2. Both messages are in chat u1:u2, and the second carries the file
    // p.png.
    devserver::DevState state
        = doraAndEli()
              .user(QStringLiteral("u3"), QStringLiteral("finn"), QStringLiteral("finn-pass"),
                  QStringLiteral("Finn"))
              .group(QStringLiteral("g1"), QStringLiteral("产品组"),
                  { QStringLiteral("u1"), QStringLiteral("u2") })
              .group(QStringLiteral("g2"), QStringLiteral("Finn 的群"), { QStringLiteral("u3") })
              .message(QStringLiteral("u1:u2"), QStringLiteral("u2"), QStringLiteral("第一条"))
              .message(QStringLiteral("u1:u2"), QStringLiteral("u1"), QStringLiteral("image"),
                  QStringLiteral("p.png"), false)
              .build();
    // The bot is made on the built state, owned by u1, and is the only bot that u1 owns, which is
    // why the tests read it back with value(0).
    devserver::DevBot &bot = state.bots().create(
        QStringLiteral("u1"), QStringLiteral("助手"), QStringLiteral("2026-01-01T00:00:00Z"));
    // A fixed twelve-character token lets the tests compare exact values: its first eight
    // characters plus "..." give the card preview "abcdefgh...", and the clipboard must hold all
    // twelve.
    bot.token = QStringLiteral("abcdefghijkl");
    return state;
}

} // namespace

// Each slot starts its own signed-in run through the PaneTestBase helpers and pushes pages onto
// that run's navigator; cleanup stops the run after every slot.
class SocialPagesTest : public PaneTestBase
{
    Q_OBJECT

private:
    // Builds the page for the route with the run's context. If the route yields another page type,
    // qobject_cast gives null, nothing is pushed, and the caller's QVERIFY fails. The push's task
    // is kept in m_closed and lives until cleanup; opening a second route replaces it.
    template<typename Page> Page *openRoute(Route route)
    {
        auto *page = qobject_cast<Page *>(buildPage(context(), route));
        if (page)
            m_closed = std::make_unique<QCoro::Task<QVariant>>(navigator()->push(page));
        return page;
    }

    // Polls until a BotCard exists, because the bot list arrives asynchronously after the page
    // opens. It returns null if waitUntil gives up.
    BotCard *card(QWidget *page)
    {
        BotCard *found = nullptr;
        waitUntil([&] {
            found = page->findChild<BotCard *>();
            return found != nullptr;
        });
        return found;
    }
    // Does not wait and returns an empty string when the card or label is absent. Callers that
    // expect the text to change after a reload therefore wrap it in waitUntil.
    QString cardText(QWidget *page, const QString &name)
    {
        BotCard *shown = page->findChild<BotCard *>();
        auto *label = shown ? shown->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QString();
    }
    // Waits for a card first, then clicks the named button inside it. It returns false instead of
    // asserting, so the caller's QVERIFY reports which press failed.
    bool press(QWidget *page, const QString &button)
    {
        BotCard *shown = card(page);
        auto *target = shown ? shown->findChild<QAbstractButton *>(button) : nullptr;
        if (!target)
            return false;
        QTest::mouseClick(target, Qt::LeftButton);
        return true;
    }
    // Fills the open prompt's field and confirms it.
    bool answerPrompt(const QString &text)
    {
        // The prompt's first field may be a single-line or a multi-line editor, so both are tried
        // under the same object name. If neither exists, or the confirm button is missing, nothing
        // is confirmed and false is returned.
        auto *prompt = waitForOverlay<PromptDialog>(QStringLiteral("promptDialog"));
        if (!prompt)
            return false;
        if (auto *line = prompt->findChild<QLineEdit *>(QStringLiteral("promptField0")))
            line->setText(text);
        else if (auto *edit = prompt->findChild<QPlainTextEdit *>(QStringLiteral("promptField0")))
            edit->setPlainText(text);
        else
            return false;
        auto *confirm = prompt->findChild<QPushButton *>(QStringLiteral("confirmButton"));
        if (!confirm)
            return false;
        QTest::mouseClick(confirm, Qt::LeftButton);
        return true;
    }
    bool confirmDialog()
    {
        // A missing dialog leaves confirm null, so the helper returns false without clicking
        // anything.
        auto *dialog = waitForOverlay<ConfirmDialog>(QStringLiteral("confirmDialog"));
        auto *confirm
            = dialog ? dialog->findChild<QPushButton *>(QStringLiteral("confirmButton")) : nullptr;
        if (!confirm)
            return false;
        QTest::mouseClick(confirm, Qt::LeftButton);
        return true;
    }

    // Holds the task of the page pushed by openRoute, so that the page's close result still has an
    // owner while the slot runs.
    std::unique_ptr<QCoro::Task<QVariant>> m_closed;

private Q_SLOTS:
    // Drops the pushed page's task before stopping the run, so the next slot starts with no page
    // and no run.
    void cleanup()
    {
        m_closed.reset();
        stopRun();
    }

    void botCardsCopyResetToggleAndAllowlist()
    {
        QVERIFY(startSignedIn(botsAndGroups(), kDora));
        auto *page = openRoute<BotScreen>(Route::Bots);
        QVERIFY(page);
        QVERIFY(card(page));
        QCOMPARE(cardText(page, QStringLiteral("botName")), QStringLiteral("助手"));
        // The preview is token.left(8) plus "...": "abcdefghijkl" shows as "abcdefgh...".
        QCOMPARE(cardText(page, QStringLiteral("tokenPreview")), QStringLiteral("abcdefgh..."));
        savePictures(QStringLiteral("bots-one"));

        QVERIFY(press(page, QStringLiteral("copyTokenButton")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abcdefghijkl"));
        // The copy notice is read without waiting, so the copy and its notice happen within the
        // click.
        QCOMPARE(noticeText(), QStringLiteral("Token 已复制到剪贴板"));

        // A reset shows the new token once the list has come again.
        QVERIFY(press(page, QStringLiteral("resetButton")));
        QVERIFY(confirmDialog());
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("Token 已重置"); }));
        // The new token is read from the server's state after the notice, then compared with the
        // card once the list has reloaded.
        const QString token = server().state().bots().ownedBy(QStringLiteral("u1")).value(0)->token;
        QVERIFY(token != QStringLiteral("abcdefghijkl"));
        QVERIFY(waitUntil([&] {
            return cardText(page, QStringLiteral("tokenPreview"))
                == token.left(8) + QStringLiteral("...");
        }));

        // A refused reset and a refused switch say so, and the bot stays as it was.
        server().answerNext(
            1, 500, "{}", "application/json", QStringLiteral("/veyra/api/bot/reset-token"));
        // The canned 500 covers only the next request to the reset path. The reset fails with the
        // generic notice, while the later toggle still reaches the server.
        QVERIFY(press(page, QStringLiteral("resetButton")));
        QVERIFY(confirmDialog());
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("重置失败"); }));
        server().answerNext(1, 409, R"({"detail":"机器人正在维护"})", "application/json",
            QStringLiteral("/veyra/api/bot/"));
        // The 409 body carries a detail, and the notice shows that text from the server, not a
        // fixed message.
        QVERIFY(press(page, QStringLiteral("toggleButton")));
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("机器人正在维护"); }));
        // The bot is still active on the server after the refused switch.
        QVERIFY(server().state().bots().ownedBy(QStringLiteral("u1")).value(0)->isActive);

        // The first accepted press deactivates the bot. The button's label changes only after the
        // list comes back, so it is awaited separately from the notice.
        QVERIFY(press(page, QStringLiteral("toggleButton")));
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("Bot 已停用"); }));
        QVERIFY(waitUntil([&] {
            auto *toggle = page->findChild<QPushButton *>(QStringLiteral("toggleButton"));
            return toggle && toggle->text() == QStringLiteral("启用");
        }));
        // The second press reactivates the bot, leaving it as the slot found it.
        QVERIFY(press(page, QStringLiteral("toggleButton")));
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("Bot 已启用"); }));

        // The allowlist is saved as typed pieces, blanks and empty pieces dropped.
        QVERIFY(press(page, QStringLiteral("allowlistButton")));
        // " g1, ,u1:u2 ,," splits on commas into " g1", " ", "u1:u2 ", "" and "". Trimming the
        // pieces and dropping the empty ones leaves g1 and u1:u2.
        QVERIFY(answerPrompt(QStringLiteral(" g1, ,u1:u2 ,,")));
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("白名单已更新"); }));
        QCOMPARE(server().state().bots().ownedBy(QStringLiteral("u1")).value(0)->allowedChatIds,
            (QStringList { QStringLiteral("g1"), QStringLiteral("u1:u2") }));
        // The card lists the saved ids joined with ", " after its fixed prefix.
        QVERIFY(waitUntil([&] {
            return cardText(page, QStringLiteral("allowedLine"))
                == QStringLiteral("允许发送: g1, u1:u2");
        }));
        // A chat Dora is not in is refused, and the page says so (this answer carries no text).
        QVERIFY(press(page, QStringLiteral("allowlistButton")));
        // g2 has only u3 as a member, so the server refuses the list. With no detail in the
        // answer, the page falls back to its generic save-failure text.
        QVERIFY(answerPrompt(QStringLiteral("g2")));
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("保存失败"); }));
    }

    // A bot allowed in 200 chats with ids of 36 characters shows the start of the list on its card,
    // opens in the editor with every id, and a save without an edit sends every one back.
    void anAllowlistOfTwoHundredChatsSavesUnchanged()
    {
        // Each of the 200 groups has u1 as a member, so the server accepts all of them in the
        // allowlist.
        devserver::StateBuilder builder = doraAndEli();
        QStringList ids;
        for (int i = 0; i < 200; ++i) {
            // The number is zero-padded to 30 digits, and with "group-" each id has 36 characters;
            // for example, i = 7 gives "group-" followed by 29 zeros and then 7.
            ids.append(QStringLiteral("group-%1").arg(i, 30, 10, QLatin1Char('0')));
            builder.group(ids.last(), QStringLiteral("群 %1").arg(i), { QStringLiteral("u1") });
        }
        devserver::DevState state = builder.build();
        devserver::DevBot &bot = state.bots().create(
            QStringLiteral("u1"), QStringLiteral("助手"), QStringLiteral("2026-01-01T00:00:00Z"));
        // The allowlist is set on the server state before the client starts, so the first list
        // load already carries all 200 ids.
        bot.allowedChatIds = ids;
        QVERIFY(startSignedIn(std::move(state), kDora));
        auto *page = openRoute<BotScreen>(Route::Bots);
        QVERIFY(page);
        // The card shows the list's start; the editor has it whole.
        QVERIFY(waitUntil([&] {
            // The card keeps the prefix and the first id, ends with "…", and is no longer than
            // kShownTextLimit plus one character. The full line would be over 7,000 characters.
            const QString line = cardText(page, QStringLiteral("allowedLine"));
            return line.startsWith(QStringLiteral("允许发送: ") + ids.first())
                && line.endsWith(u'…') && line.size() <= kShownTextLimit + 1;
        }));
        QVERIFY(press(page, QStringLiteral("allowlistButton")));
        auto *prompt = waitForOverlay<PromptDialog>(QStringLiteral("promptDialog"));
        QVERIFY(prompt);
        // The editor's single value holds every id joined by bare commas: 200 × 36 + 199 = 7,399
        // characters.
        QCOMPARE(prompt->values(), QStringList { ids.join(u',') });
        // Confirming without an edit must send back the same ids in the same order.
        QTest::mouseClick(
            prompt->findChild<QPushButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("白名单已更新"); }));
        QCOMPARE(
            server().state().bots().ownedBy(QStringLiteral("u1")).value(0)->allowedChatIds, ids);
    }

    void createOpensTheGuideUnlessTheAnswerCarriesNoData()
    {
        QVERIFY(startSignedIn(botsAndGroups(), kDora));
        // Removing the seeded bot makes the list start empty, so the empty-state widget and the
        // create button are what the page shows.
        server().state().bots().remove(
            server().state().bots().ownedBy(QStringLiteral("u1")).value(0)->id);
        auto *page = openRoute<BotScreen>(Route::Bots);
        QVERIFY(page);
        VEYRA_CHILD(empty, QWidget, page, QStringLiteral("botsEmpty"));
        QVERIFY(waitUntil([&] { return empty->isVisible(); }));
        VEYRA_CHILD(add, QToolButton, page, QStringLiteral("createBotButton"));

        // Only blanks: the server names the bot, and the guide shows that name.
        QTest::mouseClick(add, Qt::LeftButton);
        // A name made only of blanks is sent as is. The server chooses the name, so the test reads
        // it back from the server state.
        QVERIFY(answerPrompt(QStringLiteral("   ")));
        auto *guide = waitForOverlay<BotGuideDialog>(QStringLiteral("botGuideDialog"));
        QVERIFY(guide);
        QCOMPARE(noticeText(), QStringLiteral("Bot 创建成功"));
        const devserver::DevBot *made
            = server().state().bots().ownedBy(QStringLiteral("u1")).value(0);
        QVERIFY(made);
        // The guide's title is its fixed prefix followed by the name the server gave.
        QCOMPARE(guide->titleLabel()->text(), QStringLiteral("对接指南 - ") + made->name);
        VEYRA_CHILD(token, QLabel, guide, QStringLiteral("guideToken"));
        QCOMPARE(token->text(), made->token);
        VEYRA_CHILD(copyIcon, QToolButton, guide, QStringLiteral("guideCopyIcon"));
        // The icon copies with its own notice and leaves the guide open.
        QTest::mouseClick(copyIcon, Qt::LeftButton);
        QCOMPARE(noticeText(), QStringLiteral("Token 已复制"));
        QVERIFY(guide->isVisible());
        savePictures(QStringLiteral("bots-guide"));
        VEYRA_CHILD(copyClose, QPushButton, guide, QStringLiteral("guideCopyButton"));
        // The button copies with a different notice than the icon does. The card that follows
        // shows that the list reloaded with the new bot.
        QTest::mouseClick(copyClose, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("Token 已复制到剪贴板"); }));
        QCOMPARE(QGuiApplication::clipboard()->text(), made->token);
        QVERIFY(card(page));

        // A 201 answer has no data: the notice, and no guide.
        server().answerNext(
            1, 201, "{\"id\":\"x\"}", "application/json", QStringLiteral("/veyra/api/bot/create"));
        // The canned 201 answers the create without data, so the page shows the success notice but
        // opens no guide.
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(answerPrompt(QStringLiteral("Second")));
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("Bot 创建成功"); }));
        // settle lets pending work run out first, because waitUntil cannot prove that a dialog
        // never appears.
        QVERIFY(m_fixture->settle());
        // The whole navigator is searched, since the guide is shown as an overlay and not as a
        // child of the page.
        QVERIFY(!navigator()->findChild<BotGuideDialog *>());

        // Delete after the confirmation empties the page again.
        QVERIFY(press(page, QStringLiteral("deleteButton")));
        // The page ends empty after this delete, which shows that the 201 answer left made as the
        // only bot.
        auto *ask = waitForOverlay<ConfirmDialog>(QStringLiteral("confirmDialog"));
        QVERIFY(ask);
        VEYRA_CHILD(question, VeyTextLabel, ask, QStringLiteral("dialogText"));
        // The question quotes the bot's name between straight double quotes.
        QCOMPARE(question->text(),
            QStringLiteral("确定要删除 Bot \"") + made->name
                + QStringLiteral("\" 吗？此操作不可撤销。"));
        QVERIFY(confirmDialog());
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("Bot 已删除"); }));
        QVERIFY(waitUntil([&] { return empty->isVisible(); }));
    }

    void aListFailureIsToldOnceUntilALoadSucceeds()
    {
        QVERIFY(startSignedIn(botsAndGroups(), kDora));
        // Two canned failures cover the load started when the page opens and the first load
        // started by hand below.
        server().answerNext(
            2, 500, "{}", "application/json", QStringLiteral("/veyra/api/bot/list"));
        auto *page = openRoute<BotScreen>(Route::Bots);
        QVERIFY(page);
        const QString failure = QStringLiteral("Bot 列表加载失败，请检查网络后重试");
        QVERIFY(waitUntil([&] { return noticeText() == failure; }));
        VEYRA_CHILD(empty, QWidget, page, QStringLiteral("botsEmpty"));
        QVERIFY(empty->isVisible());
        // The notice is hidden and the run settles before the next load, so any notice seen
        // afterwards would be a new one.
        notices()->hideNotice();
        QVERIFY(m_fixture->settle());
        // The second canned 500 fails this load too, yet no notice returns, because a failure is
        // told only once in a row.
        startDetached(context().store->account->loadBots(), QStringLiteral("test"));
        QVERIFY(m_fixture->settle());
        QVERIFY(!notices()->isShowingNotice());
        // The third load succeeds, shows the card, and ends the silence, so the next failure is
        // told again.
        startDetached(context().store->account->loadBots(), QStringLiteral("test"));
        QVERIFY(card(page));
        server().answerNext(
            1, 500, "{}", "application/json", QStringLiteral("/veyra/api/bot/list"));
        // A failure after a success shows the notice again, and the card from the earlier load
        // stays on the page.
        startDetached(context().store->account->loadBots(), QStringLiteral("test"));
        QVERIFY(waitUntil([&] { return noticeText() == failure; }));
        QVERIFY(card(page));
    }

    void favoritesListAndRemoveByLongPress()
    {
        devserver::DevState state = botsAndGroups();
        const auto &messages = state.chats().messages();
        // The seeded state has exactly two messages, so index 0 is the text message and index 1 is
        // the image.
        QCOMPARE(int(messages.size()), 2);
        // The text message is favorited a day before the image, so the image is the newest
        // favorite.
        state.favorites().add(
            QStringLiteral("u1"), messages[0].id, QStringLiteral("2026-01-01T08:00:00Z"));
        state.favorites().add(
            QStringLiteral("u1"), messages[1].id, QStringLiteral("2026-01-02T08:00:00Z"));
        const QString imageId = messages[1].id;
        QVERIFY(startSignedIn(std::move(state), kDora));
        auto *page = openRoute<FavoritesScreen>(Route::Favorites);
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return !page->isLoading(); }));
        QCOMPARE(page->items().size(), 2);
        // Newest kept first, as the server gives them.
        QCOMPARE(favoriteTitle(page->items()[0].message), QStringLiteral("[图片]"));
        QCOMPARE(favoriteTitle(page->items()[1].message), QStringLiteral("第一条"));
        savePictures(QStringLiteral("favorites-two"));

        // A refused removal keeps the row.
        server().answerNext(1, 404, "{\"detail\":\"收藏不存在\"}", "application/json",
            QStringLiteral("/veyra/api/chat/favorite/"));
        // Row 1 holds the text message, because the list is newest first, so the image favorite is
        // the one expected to remain.
        PaintedListView *list = page->listView();
        const QPoint second = list->visualRect(list->model()->index(1, 0)).center();
        // The right click on the row starts the removal that this test calls a long press.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, second);
        // The 404 detail becomes the notice, and both rows stay.
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("收藏不存在"); }));
        QCOMPARE(page->items().size(), 2);

        // The canned answer covered only one request, so the same click now reaches the server and
        // succeeds.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, second);
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("已取消收藏"); }));
        QVERIFY(waitUntil([&] { return page->items().size() == 1; }));
        const auto kept = server().state().favorites().of(QStringLiteral("u1"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.constFirst()->messageId, imageId);
    }

    void aMessageThatIsNotAnObjectFailsTheLoad()
    {
        QVERIFY(startSignedIn(botsAndGroups(), kDora));
        // The message field is a string and not an object. The whole load fails instead of
        // skipping that one row.
        server().answerNext(1, 200, R"([{"favorite_id":"f","message":"m1"}])", "application/json",
            QStringLiteral("/veyra/api/chat/favorites"));
        auto *page = openRoute<FavoritesScreen>(Route::Favorites);
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return !page->isLoading(); }));
        QVERIFY(page->items().isEmpty());
        QCOMPARE(noticeText(), QStringLiteral("加载失败"));
        VEYRA_CHILD(empty, QWidget, page, QStringLiteral("favoritesEmpty"));
        QVERIFY(empty->isVisible());
    }

    void myCodeCarriesTheUserLink()
    {
        QVERIFY(startSignedIn(botsAndGroups(), kDora));
        auto *page = openRoute<QrMyCodeScreen>(Route::QrMyCode);
        QVERIFY(page);
        VEYRA_CHILD(code, QrCodeView, page, QStringLiteral("myCode"));
        // The payload is the fixed scheme and path followed by u1's id, and the code is drawn at
        // side 220 with margin 8.
        QCOMPARE(code->payload(), QStringLiteral("veyra://user/u1"));
        QVERIFY(code->isValid());
        QCOMPARE(code->side(), 220);
        QCOMPARE(code->margin(), 8);
        VEYRA_CHILD(name, QLabel, page, QStringLiteral("myCodeName"));
        VEYRA_CHILD(login, QLabel, page, QStringLiteral("myCodeLoginId"));
        QCOMPARE(name->text(), QStringLiteral("Dora"));
        // The second line shows the login name, not the user id, after an "ID: " prefix.
        QCOMPARE(login->text(), QStringLiteral("ID: dora"));
    }

    void withoutACameraTheScannerSaysSo()
    {
        QVERIFY(startSignedIn(botsAndGroups(), kDora));
        // The route's own scan source has no camera here, so the view reports the camera as
        // missing while still showing its hint.
        auto *page = openRoute<QrScanScreen>(Route::QrScan);
        QVERIFY(page);
        VEYRA_CHILD(view, QrScanView, page, QStringLiteral("qrScanView"));
        QVERIFY(view->isCameraMissing());
        QCOMPARE(view->hint(), QStringLiteral("将二维码放入框内，即可自动扫描"));
        // Calling the detect handler directly with plain text still opens the raw-result dialog,
        // even without a camera.
        page->_onDetect({ QStringLiteral("hello") });
        QVERIFY(waitForOverlay<ContentDialog>(QStringLiteral("scanResultDialog")));
    }

    void scannedUserLinkSendsAFriendRequestAndCloses()
    {
        QVERIFY(startSignedIn(botsAndGroups(), kDora));
        auto source = std::make_unique<FakeScanSource>();
        FakeScanSource *camera = source.get();
        // The page is built directly, not through buildPage, so that it takes the scan source this
        // test controls.
        auto *page = new QrScanScreen(context(), std::move(source));
        QCoro::Task<QVariant> closed = navigator()->push(page);
        // Pushing the page starts the camera.
        QVERIFY(camera->isRunning());
        camera->show(QStringLiteral("veyra://user/u3"));
        // The user link stops scanning before show returns, so no second code can be taken while
        // the request is pending.
        QVERIFY(!camera->isRunning());
        // The page closes with true once the friend request is accepted.
        QCOMPARE(test::await(std::move(closed)), QVariant(true));
        // The server's own text.
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("好友申请已发送"); }));
        // The server now holds a pending request from u1 to u3.
        QVERIFY(
            server().state().social().pendingRequest(QStringLiteral("u1"), QStringLiteral("u3")));
    }

    void scanningOnesOwnCodeIsRefusedWithoutARequest()
    {
        QVERIFY(startSignedIn(botsAndGroups(), kDora));
        // Requests are recorded so that countOf can prove no friend request was sent.
        server().recordRequests(true);
        auto source = std::make_unique<FakeScanSource>();
        FakeScanSource *camera = source.get();
        auto *page = new QrScanScreen(context(), std::move(source));
        QCoro::Task<QVariant> closed = navigator()->push(page);
        // A JSON friend code naming the signed-in user closes the page with an empty QVariant, and
        // the refusal notice is already shown when await returns.
        camera->show(QStringLiteral(R"({"type":"veyra_friend","user_id":"u1"})"));
        QCOMPARE(test::await(std::move(closed)), QVariant());
        QCOMPARE(noticeText(), QStringLiteral("不能添加自己为好友"));
        QCOMPARE(countOf(QStringLiteral("POST /api/friends/request")), 0);
    }

    void groupLinksJoinAndARefusedJoinResumesScanning()
    {
        QVERIFY(startSignedIn(botsAndGroups(), kDora));
        // The group number is read from the server so that the scanned link names a group u1 can
        // join.
        const QString number = server().state().chats().chatById(QStringLiteral("g2"))->groupNo;
        auto source = std::make_unique<FakeScanSource>();
        FakeScanSource *camera = source.get();
        auto *page = new QrScanScreen(context(), std::move(source));
        QCoro::Task<QVariant> closed = navigator()->push(page);
        savePictures(QStringLiteral("qr-scan"));

        // Codes of other objects leave scanning running, with nothing shown.
        camera->show(QStringLiteral(R"({"type":"other"})"));
        // An object of an unknown type is ignored: scanning continues and no code is held.
        QVERIFY(camera->isRunning() && !page->isTaken());

        // The nonexistent group is refused with the server's text, and afterwards scanning resumes
        // with no code held and no join pending.
        camera->show(QStringLiteral("veyra://group/999999"));
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("群不存在"); }));
        QVERIFY(
            waitUntil([&] { return camera->isRunning() && !page->isTaken() && !page->isBusy(); }));

        // A friend code of the wrong types holds the code until the rescan button.
        camera->show(QStringLiteral(R"({"type":"veyra_friend","user_id":5})"));
        // A user_id given as a number makes the friend code invalid. The page holds it, stops the
        // camera, and shows the rescan button.
        QVERIFY(page->isTaken() && !camera->isRunning());
        VEYRA_CHILD(rescan, QPushButton, page, QStringLiteral("rescanButton"));
        QVERIFY(rescan->isVisible());
        // While a code is held, even a valid group link is ignored, so no join starts.
        camera->show(QStringLiteral("veyra://group/") + number);
        QVERIFY(!page->isBusy());
        // Rescan releases the held code and restarts the camera.
        QTest::mouseClick(rescan, Qt::LeftButton);
        QVERIFY(camera->isRunning() && !page->isTaken());

        // Other text: shown raw; after "close" no code is taken until the rescan.
        camera->show(QStringLiteral("hello"));
        // Text that matches no known code opens the result dialog with the raw text.
        auto *raw = waitForOverlay<ContentDialog>(QStringLiteral("scanResultDialog"));
        QVERIFY(raw);
        VEYRA_CHILD(close, QPushButton, raw, QStringLiteral("closeButton"));
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !raw->isVisible(); }));
        // Closing the dialog does not resume scanning; the code stays held until rescan is
        // pressed.
        QVERIFY(page->isTaken());

        QTest::mouseClick(rescan, Qt::LeftButton);
        // The spaces around the number are trimmed. The join succeeds and closes the page with
        // true.
        camera->show(QStringLiteral("veyra://group/ ") + number + QStringLiteral(" "));
        QCOMPARE(test::await(std::move(closed)), QVariant(true));
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("已加入群聊: Finn 的群"); }));
        QVERIFY(
            server().state().chats().chatById(QStringLiteral("g2"))->member(QStringLiteral("u1")));
        // After the join, g2 appears in the client's conversation list as well as among the
        // server's members.
        const QList<ConversationModel> &chats = context().store->conversations->list();
        QVERIFY(std::any_of(chats.begin(), chats.end(),
            [](const ConversationModel &chat) { return chat.chatId == QStringLiteral("g2"); }));
    }
};

VEYRA_TEST_MAIN(SocialPagesTest)
#include "tst_social_pages.moc"
