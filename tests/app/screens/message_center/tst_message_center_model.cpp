#include "../../providers/app_state_harness.h"
#include "../test_context.h"
#include "center_state.h"
#include "devserver/route_support.h"
#include "providers/message_center_unread.h"
#include "screens/message_center/message_center_model.h"
#include "support/suite.h"
#include "utils/debug_log.h"
#include "utils/err.h"

#include <QTest>

using namespace veyra;
using namespace veyra::test;
using namespace std::chrono_literals;

namespace {

const QString kHistoryPath = QStringLiteral("/veyra/api/chat/history");
const QString kHistoryLine = QStringLiteral("GET /api/chat/history");

QStringList summaries(const QList<CenterItem> &items)
{
    QStringList lines;
    for (const CenterItem &item : items)
        lines << item.chatId + QLatin1Char(':') + item.summary();
    return lines;
}

} // namespace

class MessageCenterModelTest : public AppStateTestBase
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        m_model.reset();
        m_unread.reset();
        stopFixture();
    }

    void fetchListsBotTextsNewestFirst()
    {
        devserver::StateBuilder builder = centerState();
        builder.message("help", "b2", QStringLiteral("📷"), QStringLiteral("image"), false)
            .message("help", "b2", QStringLiteral("💬 撤回了"), QStringLiteral("text"), true)
            .message("help", "b2", QStringLiteral("   "));
        MessageCenterModel &model = start(builder, kOperator);
        await(model._load());
        QVERIFY(!model.loading());
        QCOMPARE(model.error(), std::nullopt);
        QCOMPARE(summaries(model.items()),
            QStringList({ "help:💬 用户咨询：无法登录", "ops:📥 权限开通申请 #1026",
                "ops:📥 权限开通申请 #1025", "ops:✅ 每日备份完成", "help:💬 用户咨询：授权过期",
                "ops:📥 权限开通申请 #1024" }));
        QCOMPARE(model.items().first().chatTitle, QStringLiteral("咨询助手"));
        // One request per bot conversation, in turn; the private chat is not read. The unread
        // store's run after the load takes what the load read.
        QCOMPARE(countOf(kHistoryLine), 2);
        const auto request = firstRequest(kHistoryLine);
        QCOMPARE(request->queryValue(QStringLiteral("limit")), QStringLiteral("100"));
        QCOMPARE(request->queryValue(QStringLiteral("before")), std::nullopt);

        const QList<CenterItem> grants = model._of(VeyMessageCategory::grant);
        QCOMPARE(grants.size(), 3);
        QVERIFY(model._replied(grants[0])); // #1026, answered in its chat
        QVERIFY(!model._isTodo(grants[0]));
        QVERIFY(model._isTodo(grants[1]));
        const std::optional<CenterItem> target = model._quickReplyTarget();
        QVERIFY(target);
        QCOMPARE(target->summary(), QStringLiteral("💬 用户咨询：无法登录"));
    }

    void oneFailingConversationFailsTheLoad()
    {
        MessageCenterModel &model = start(centerState(), kOperator);
        server().answerNext(1, 200, "[]", "application/json", kHistoryPath);
        server().answerNext(1, 500, R"({"detail":"boom"})", "application/json", kHistoryPath);
        DebugLogCapture log;
        await(model._load());
        QCOMPARE(model.error(), QStringLiteral("加载失败，请检查网络后重试"));
        QVERIFY(!model.loading());
        QVERIFY(log.lines().join('\n').contains(
            QStringLiteral("MessageCenterScreen._load.fetchCenterData: history 500")));
        QCOMPARE(countOf(kHistoryLine), 2);
    }

    void onlyTheNewestLoadIsKept()
    {
        MessageCenterModel &model = start(centerState(), kOperator);
        // The first load's answer for the newest conversation is made now and sent late.
        server().holdNext(1, kHistoryPath);
        startDetached(model._load(), QStringLiteral("first load"));
        QVERIFY(waitUntil([&] { return server().heldAnswers() == 1; }));
        QCOMPARE(firstRequest(kHistoryLine)->queryValue(QStringLiteral("chat_id")),
            QStringLiteral("help"));
        devserver::DevMessage added;
        added.senderId = QStringLiteral("b2");
        added.isBot = true;
        added.content = QStringLiteral("💬 用户咨询：又一个");
        devserver::postMessage(server(), *server().state().chats().chatById("help"), added);
        // The list shows the new message: the second load reads anew rather than joining the
        // first one's read.
        await(m_state->conversations().refreshConversations());
        await(model._load());
        QCOMPARE(model._of(VeyMessageCategory::consult).size(), 3);
        server().releaseHeld();
        QVERIFY(m_fixture->settle());
        QVERIFY(settle());
        QCOMPARE(model._of(VeyMessageCategory::consult).size(), 3);
        QCOMPARE(model.loadSeq(), 2);
        QVERIFY(!model.loading());
    }

    // Loads that come together are one read, whatever the order they come in; a pull asks for
    // everything again, and a load after it takes what the pull read.
    void loadsShareOneRead()
    {
        MessageCenterModel &model = start(centerState(), kOperator);
        MessageCenterModel other(context(), {});
        server().holdNext(1, kHistoryPath);
        startDetached(model._load(), QStringLiteral("first load"));
        QVERIFY(waitUntil([&] { return server().heldAnswers() == 1; }));
        startDetached(other._load(), QStringLiteral("second load"));
        startDetached(m_unread->refresh(sources(), true), QStringLiteral("unread refresh"));
        server().releaseHeld();
        QVERIFY(waitUntil([&] { return !model.loading() && !other.loading(); }));
        QVERIFY(settle());
        QCOMPARE(countOf(kHistoryLine), 2);
        QCOMPARE(other.items().size(), model.items().size());

        await(model._load(BotChatHistories::Renewal::AskAll));
        QCOMPARE(countOf(kHistoryLine), 4);
        await(other._load());
        QCOMPARE(countOf(kHistoryLine), 4);
        QCOMPARE(model.error(), std::nullopt);
    }

    void aLoadGivesUpAfterEightSeconds()
    {
        MessageCenterModel &model = start(centerState(), kOperator);
        server().holdNext(1, kHistoryPath);
        startDetached(model._load(), QStringLiteral("slow load"));
        QVERIFY(waitUntil([&] { return server().heldAnswers() == 1; }));
        install().clock.advance(7999ms);
        QVERIFY(settle());
        QVERIFY(model.loading());
        install().clock.advance(1ms);
        QVERIFY(waitUntil([&] { return !model.loading(); }));
        QCOMPARE(model.error(), QStringLiteral("加载超时，请检查网络后重试"));
        server().releaseHeld();
    }

    void marksAreExclusiveAndReachTheUnreadStore()
    {
        MessageCenterModel &model = start(centerState(), kOperator);
        await(model._load());
        const CenterItem item = model._of(VeyMessageCategory::consult).first();
        const QString &id = item.message.id;
        model._toggleInProgress(item);
        QVERIFY(model.inProgress().contains(id));
        QVERIFY(m_unread->inProgressIds().contains(id));
        model._toggleHandled(item);
        QVERIFY(model.handled().contains(id));
        QVERIFY(!model.inProgress().contains(id));
        QVERIFY(m_unread->handledIds().contains(id));
        QVERIFY(!m_unread->inProgressIds().contains(id));
        QVERIFY(m_unread->readIds().contains(id));
        QVERIFY(!model._isTodo(item));
        // Clearing handled leaves the item read and does not bring back in progress.
        model._toggleHandled(item);
        QVERIFY(!model.handled().contains(id) && !model.inProgress().contains(id));
        QVERIFY(m_unread->readIds().contains(id));
        QVERIFY(model._isTodo(item));
        // Stored for the account, in the unread store's form.
        model._toggleHandled(item);
        const auto stored = install().prefs().getString(QStringLiteral("n52.handled:u1"));
        QVERIFY(stored);
        QCOMPARE(*stored, QStringLiteral("[\"%1\"]").arg(id));
        QCOMPARE(
            install().prefs().getString(QStringLiteral("n52.inprogress:u1")), QStringLiteral("[]"));
    }

    void storedMarksAreRestoredAsTexts()
    {
        start(centerState(), kOperator);
        PreferenceStore &prefs = install().prefs();
        QVERIFY(prefs.setString(QStringLiteral("n52.handled:u1"), QStringLiteral(R"([12,"a"])")));
        QVERIFY(prefs.setString(QStringLiteral("n52.inprogress:u1"), QStringLiteral("{}")));
        QVERIFY(prefs.setBool(QStringLiteral("n52.receiptsInCenter:u1"), false));
        DebugLogCapture log;
        MessageCenterModel model(context(), {});
        model._restorePrefs();
        QCOMPARE(model.handled(), QSet<QString>({ "12", "a" }));
        // What was read before the failure stays.
        QVERIFY(model.inProgress().isEmpty());
        QVERIFY(model.receiptsInCenter());
        QVERIFY(
            log.lines().join('\n').contains(QStringLiteral("MessageCenterScreen._restorePrefs")));
    }

    void whoIsAnOperator()
    {
        start(centerState(), kPlainUser);
        MessageCenterModel model(context(), {});
        QVERIFY(!model._isOperator());
        // The list that shows the center is the one that lets act in it.
        QVERIFY(install().prefs().setStringList(
            QStringLiteral("privileged_login_ids"), { QStringLiteral("someone") }));
        QVERIFY(!model._isOperator());
        QVERIFY(install().prefs().setStringList(QStringLiteral("privileged_login_ids"),
            { QStringLiteral("someone"), QStringLiteral("plain") }));
        QVERIFY(model._isOperator());
        // The former single-login setting grants nothing any more.
        QVERIFY(install().prefs().setStringList(QStringLiteral("privileged_login_ids"), {}));
        QVERIFY(install().prefs().setString(QStringLiteral("operator_login_id"), "plain"));
        QVERIFY(!model._isOperator());
        m_model.reset();
        m_unread.reset();
        m_state.reset();
        AppState &signedOut = newState();
        TestContext signedOutContext;
        signedOutContext.store.account = &signedOut.account();
        signedOutContext.store.conversations = &signedOut.conversations();
        signedOutContext.server.api = &signedOut.api();
        signedOutContext.program.preferences = &install().prefs();
        signedOutContext.program.clock = &install().clock;
        MessageCenterModel nobody(signedOutContext.context(), {});
        QVERIFY(!nobody._isOperator());
    }

private:
    MessageCenterUnread::Sources sources() const
    {
        return { &m_state->account(), &m_state->conversations(), &m_state->api(), {} };
    }

    ScreenContext context()
    {
        m_context.store.account = &m_state->account();
        m_context.store.conversations = &m_state->conversations();
        m_context.server.api = &m_state->api();
        m_context.store.messageCenterUnread = [this] { return m_unread.get(); };
        m_context.program.preferences = &install().prefs();
        m_context.program.clock = &install().clock;
        return m_context.context();
    }

    TestContext m_context;

    MessageCenterModel &start(const devserver::StateBuilder &builder, const SeedAccount &account)
    {
        m_fixture = std::make_unique<DevServerFixture>(builder.build());
        m_install = std::make_unique<Install>();
        install().storeSignIn(account);
        startedSignedIn();
        m_unread = std::make_unique<MessageCenterUnread>(install().clock, install().prefs());
        m_model = std::make_unique<MessageCenterModel>(context(), nullptr);
        server().clearRequests();
        return *m_model;
    }

    std::unique_ptr<MessageCenterUnread> m_unread;
    std::unique_ptr<MessageCenterModel> m_model;
};

VEYRA_TEST_MAIN(MessageCenterModelTest)
#include "tst_message_center_model.moc"
