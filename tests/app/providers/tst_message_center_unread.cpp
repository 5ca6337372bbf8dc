#include "app/providers/app_state_harness.h"
#include "devserver/route_support.h"
#include "providers/message_center_unread.h"
#include "support/await.h"
#include "support/metatypes.h"
#include "support/suite.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace veyra;
using namespace std::chrono_literals;

namespace {

const QString kHistoryPath = QStringLiteral("/veyra/api/chat/history");
const QString kHistoryLine = QStringLiteral("GET /api/chat/history");
// Every run asks for the server's marks; the histories only when their chat changed.
const QString kStateLine = QStringLiteral("GET /api/users/message-center-state");
const QString kMergeLine = QStringLiteral("POST /api/users/message-center-state/merge");

QByteArray botText(const QString &id, const QString &content, const QByteArray &extra = {})
{
    Json message { { "id", id.toStdString() }, { "chat_id", "bot1" }, { "sender_id", "u1900" },
        { "content", content.toStdString() }, { "content_type", "text" }, { "is_bot", true } };
    QByteArray text = QByteArray::fromStdString(message.dump());
    if (!extra.isEmpty())
        text.insert(text.size() - 1, "," + extra);
    return text;
}

QByteArray listOf(const QList<QByteArray> &elements)
{
    return "[" + elements.join(',') + "]";
}

QStringList idsFrom(int count, const QString &prefix)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << prefix + QString::number(i);
    return ids;
}

// The key under which the account keeps one of its marks.
QString keyOf(const char *key, const test::SeedAccount &account)
{
    return QString::fromUtf8(key) + QLatin1Char(':') + QString::fromUtf8(account.id);
}

QSet<QString> markIds(const QList<devserver::MessageCenterBook::Mark> &marks)
{
    QSet<QString> ids;
    for (const auto &mark : marks)
        ids.insert(mark.first);
    return ids;
}

// Marks as an older version stored them: under the bare keys, with the owner beside them.
void storeMarks(PreferenceStore &prefs, const QString &owner, const QStringList &readIds)
{
    Json list = Json::array();
    for (const QString &id : readIds)
        list.push_back(id.toStdString());
    QVERIFY(prefs.setString(QStringLiteral("n72.read"), QString::fromUtf8(json::dump(list))));
    QVERIFY(prefs.setString(QStringLiteral("n52.owner"), owner));
}

// What a run reads of the store.
MessageCenterUnread::Sources sourcesOf(AppState &state)
{
    return { &state.account(), &state.conversations(), &state.api(), &state.events() };
}

} // namespace

// The message-center store against the local server, its throttle on the virtual clock.
class TestMessageCenterUnread : public test::AppStateTestBase
{
    Q_OBJECT

private:
    std::unique_ptr<MessageCenterUnread> m_center;

    MessageCenterUnread &newCenter()
    {
        m_center = std::make_unique<MessageCenterUnread>(install().clock, install().prefs());
        return *m_center;
    }

    // The signed-in store with only the one bot chat listed, the start's requests forgotten.
    AppState &quietState()
    {
        AppState &state = startedSignedIn();
        server().clearRequests();
        return state;
    }

    QList<int> mergeSizes() const
    {
        QList<int> sizes;
        for (const auto &request : m_fixture->server().requests()) {
            if (request.path.endsWith(QLatin1String("/message-center-state/merge")))
                sizes << int(request.jsonObject()->at("states").size());
        }
        return sizes;
    }

private Q_SLOTS:
    void init()
    {
        startFixture();
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
    }
    void cleanup()
    {
        // Mark requests are sent without waiting; their answers arrive before anything goes.
        QVERIFY(settle());
        m_center.reset();
        stopFixture();
    }

    // A burst of store changes starts one run at once and one trailing run 3 s after it.
    void throttle()
    {
        AppState &state = quietState();
        MessageCenterUnread &center = newCenter();
        center.bind(sourcesOf(state));
        QVERIFY(test::waitUntil([&] { return countOf(kHistoryLine) == 1; }));
        // The first run has ended: a change now is throttled, not queued behind it.
        QVERIFY(settle());
        QCOMPARE(countOf(kStateLine), 1);

        for (int i = 0; i < 3; ++i) {
            Q_EMIT state.conversations().conversationsChanged();
            install().clock.advance(300ms);
        }
        QVERIFY(settle());
        QCOMPARE(countOf(kStateLine), 1);

        install().clock.advance(2099ms); // 2999 ms after the first start
        QVERIFY(settle());
        QCOMPARE(countOf(kStateLine), 1);
        install().clock.advance(1ms);
        QVERIFY(test::waitUntil([&] { return countOf(kStateLine) == 2; }));
        QVERIFY(settle());
        install().clock.advance(10s);
        QVERIFY(settle());
        QCOMPARE(countOf(kStateLine), 2);
        // Nothing in the bot chat changed: its messages were not asked for again.
        QCOMPARE(countOf(kHistoryLine), 1);
    }

    // Each run stores the marks; one that changed none of them leaves the file alone, so a burst
    // of messages, which starts a run every few seconds, does not rewrite it each time.
    void aRunThatChangesNoMarkWritesNothing()
    {
        AppState &state = quietState();
        MessageCenterUnread &center = newCenter();
        center.bind(sourcesOf(state));
        QVERIFY(test::waitUntil([&] { return countOf(kStateLine) == 1; }));
        QVERIFY(settle());
        QVERIFY(install().prefs().getString(keyOf("n72.read", test::kAlice)));
        const QString file = install().prefs().filePath();
        QVERIFY(QFile::remove(file));

        Q_EMIT state.conversations().conversationsChanged();
        install().clock.advance(MessageCenterUnread::kThrottle);
        QVERIFY(test::waitUntil([&] { return countOf(kStateLine) == 2; }));
        QVERIFY(settle());
        QVERIFY(!QFile::exists(file));
    }

    // Changes during a run queue exactly one more run, right after it, whatever the throttle.
    void changeDuringARunRerunsOnce()
    {
        AppState &state = quietState();
        MessageCenterUnread &center = newCenter();
        server().holdNext(1, kHistoryPath);
        center.bind(sourcesOf(state));
        QVERIFY(test::waitUntil([&] { return server().heldAnswers() == 1; }));
        Q_EMIT state.conversations().conversationsChanged();
        Q_EMIT state.conversations().conversationsChanged();
        server().releaseHeld();
        QVERIFY(test::waitUntil([&] { return countOf(kStateLine) == 2; }));
        QVERIFY(settle());
        QCOMPARE(countOf(kStateLine), 2);
    }

    // A bot chat's messages are asked for again when the chat shows a change or a recall is
    // pushed for it, and only then; moves between screens that reload the list ask nothing.
    void heldMessagesAreAskedForAgainOnlyWhenTheirChatChanged()
    {
        AppState &state = quietState();
        server().answerNext(
            1, 200, listOf({ botText("g1", "📥 申请访问") }), "application/json", kHistoryPath);
        MessageCenterUnread &center = newCenter();
        center.bind(sourcesOf(state));
        QVERIFY(test::waitUntil(
            [&] { return center.unreadOf(VeyMessageCategory::grant) == QSet<QString> { "g1" }; }));
        QVERIFY(settle());
        const auto nextRun = [&](int runs) {
            install().clock.advance(MessageCenterUnread::kThrottle);
            return test::waitUntil([&] { return countOf(kStateLine) == runs; }) && settle();
        };

        // The list reloaded as a move between screens reloads it.
        test::await(state.conversations().refreshConversations());
        QVERIFY(nextRun(2));
        QCOMPARE(countOf(kHistoryLine), 1);

        // A recall of an older text: the chat's last message stays the same.
        server().answerNext(1, 200, listOf({ botText("g1", "", R"("is_recalled":true)") }),
            "application/json", kHistoryPath);
        server().push(QString::fromUtf8(test::kAlice.id),
            Json { { "type", "recalled" }, { "message_id", "g1" }, { "chat_id", "bot1" },
                { "user_id", "u1900" }, { "recalled_at", "2025-03-08T00:00:00Z" } });
        QVERIFY(nextRun(3));
        QCOMPARE(countOf(kHistoryLine), 2);
        QVERIFY(center.unreadOf(VeyMessageCategory::grant).isEmpty());

        // A new text from the bot is the chat's last message.
        devserver::DevMessage added;
        added.senderId = QStringLiteral("u1900");
        added.isBot = true;
        added.content = QStringLiteral("📥 又一个");
        const QString id
            = devserver::postMessage(server(), *server().state().chats().chatById("bot1"), added)
                  .id;
        QVERIFY(test::waitUntil([&] {
            install().clock.advance(MessageCenterUnread::kThrottle);
            return center.unreadOf(VeyMessageCategory::grant) == QSet<QString> { id };
        }));
        QCOMPARE(countOf(kHistoryLine), 3);
    }

    void categories()
    {
        AppState &state = quietState();
        QVERIFY(install().prefs().setString(keyOf("n72.read", test::kAlice), R"(["m-read"])"));
        QVERIFY(install().prefs().setBool(keyOf("n52.stateMerged", test::kAlice), true));
        server().state().messageCenter().set(QString::fromUtf8(test::kAlice.id),
            { QStringLiteral("m-read"), QStringLiteral("read") }, true);
        const QByteArray history = listOf({
            botText("g1", "📥 申请访问"),
            botText("c1", "  💬 问诊"),
            botText("r1", "回执"),
            botText("m-read", "📥 already read"),
            botText("x1", "📥 recalled", R"("is_recalled":true)"),
            botText("x2", "   "),
            R"({"id":"x3","chat_id":"bot1","sender_id":"u1900","content_type":"image","content":"📥","is_bot":true})",
            R"({"id":"x4","chat_id":"bot1","sender_id":"u1001","content":"📥 mine"})",
        });
        server().answerNext(1, 200, history, "application/json", kHistoryPath);
        MessageCenterUnread &center = newCenter();
        QSignalSpy changed(&center, &MessageCenterUnread::changed);
        center.bind(sourcesOf(state));
        QVERIFY(test::waitUntil([&] { return changed.count() == 1; }));

        QCOMPARE(center.unreadOf(VeyMessageCategory::grant), QSet<QString> { "g1" });
        QCOMPARE(center.unreadOf(VeyMessageCategory::consult), QSet<QString> { "c1" });
        QCOMPARE(center.unreadOf(VeyMessageCategory::receipt), QSet<QString> { "r1" });
        QCOMPARE(center.total(), 3);
        QCOMPARE(changed.count(), 1);
        const auto request = firstRequest(kHistoryLine);
        QCOMPARE(request->queryValue(QStringLiteral("limit")), QStringLiteral("100"));

        // Receipts switched off drop out at once; switched on they come back with the next run.
        center.setReceiptsEnabled(false);
        QCOMPARE(center.countOf(VeyMessageCategory::receipt), 0);
        QCOMPARE(changed.count(), 2);
        QVERIFY(test::waitUntil([&] {
            return countOf(QStringLiteral("POST /api/users/message-center-receipts-setting")) == 1;
        }));
        test::await(center.refresh(sourcesOf(state), true));
        QCOMPARE(center.countOf(VeyMessageCategory::receipt), 0);
        center.setReceiptsEnabled(true);
        QCOMPARE(changed.count(), 2);
        QVERIFY(test::waitUntil([&] {
            return countOf(QStringLiteral("POST /api/users/message-center-receipts-setting")) == 2;
        }));
        test::await(center.refresh(sourcesOf(state), true));
        QCOMPARE(center.countOf(VeyMessageCategory::receipt), 1);
    }

    void badgeText_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<std::optional<QString>>("badge");
        QTest::newRow("none") << 0 << std::optional<QString>();
        QTest::newRow("five") << 5 << std::optional<QString>("5");
        QTest::newRow("ninety-nine") << 99 << std::optional<QString>("99");
        QTest::newRow("a hundred") << 100 << std::optional<QString>("99+");
    }
    void badgeText()
    {
        QFETCH(int, unread);
        QFETCH(std::optional<QString>, badge);
        AppState &state = quietState();
        QList<QByteArray> messages;
        for (const QString &id : idsFrom(unread, QStringLiteral("b")))
            messages << botText(id, QStringLiteral("回执 ") + id);
        server().answerNext(1, 200, listOf(messages), "application/json", kHistoryPath);
        MessageCenterUnread &center = newCenter();
        test::await(center.refresh(sourcesOf(state), true));
        QCOMPARE(center.total(), unread);
        QCOMPARE(center.badgeText(), badge);
    }

    // Local marks go to the server once, in slices of 200; from then on the server's marks win.
    void marksMergedOnceInSlices()
    {
        AppState &state = quietState();
        storeMarks(install().prefs(), QString::fromUtf8(test::kAlice.id),
            idsFrom(450, QStringLiteral("old")));
        MessageCenterUnread &center = newCenter();
        center.bind(sourcesOf(state));
        QVERIFY(test::waitUntil([&] { return countOf(kHistoryLine) == 1; }));
        QCOMPARE(mergeSizes(), (QList<int> { 200, 200, 50 }));
        QCOMPARE(install().prefs().getBool(keyOf("n52.stateMerged", test::kAlice)),
            std::optional<bool>(true));
        QVERIFY(center.readIds().contains(QStringLiteral("old449")));

        server().clearRequests();
        test::await(center.refresh(sourcesOf(state), true));
        QCOMPARE(mergeSizes(), QList<int>());

        // A mark made here is stored at once for its account, and sent once.
        center.markRead(QStringLiteral("new-1"));
        QVERIFY(install().prefs().getString(keyOf("n72.read", test::kAlice))->contains("new-1"));
        center.markRead(QStringLiteral("new-1"));
        QVERIFY(test::waitUntil(
            [&] { return countOf(QStringLiteral("POST /api/users/message-center-state")) == 1; }));
        QVERIFY(settle());
        QCOMPARE(countOf(QStringLiteral("POST /api/users/message-center-state")), 1);

        // A new store on the same disk reads the marks back.
        MessageCenterUnread again(install().clock, install().prefs());
        server().clearRequests();
        test::await(again.refresh(sourcesOf(state), true));
        QVERIFY(again.readIds().contains(QStringLiteral("new-1")));
        QCOMPARE(mergeSizes(), QList<int>());
    }

    void failedMergeIsRetriedAndUnitesMarks()
    {
        AppState &state = quietState();
        storeMarks(install().prefs(), QString::fromUtf8(test::kAlice.id), { "local-1" });
        server().state().messageCenter().set(QString::fromUtf8(test::kAlice.id),
            { QStringLiteral("srv-1"), QStringLiteral("handled") }, true);
        server().answerNext(1, 500, R"({"detail":"busy"})", "application/json",
            QStringLiteral("/veyra/api/users/message-center-state/merge"));
        MessageCenterUnread &center = newCenter();
        test::await(center.refresh(sourcesOf(state), true));
        QCOMPARE(install().prefs().getBool(keyOf("n52.stateMerged", test::kAlice)),
            std::optional<bool>(false));
        QVERIFY(center.readIds().contains(QStringLiteral("local-1")));
        QVERIFY(center.handledIds().contains(QStringLiteral("srv-1")));

        test::await(center.refresh(sourcesOf(state), true));
        const QList<int> sizes = mergeSizes();
        QCOMPARE(sizes.size(), 2);
        QCOMPARE(sizes.first(), 1);
        QVERIFY(sizes.last() >= 2); // the local mark and the server's, united
        QCOMPARE(install().prefs().getBool(keyOf("n52.stateMerged", test::kAlice)),
            std::optional<bool>(true));
    }

    // Another account on this machine starts from its own marks and never sends the first one's.
    void secondAccountKeepsToItsOwnMarks()
    {
        storeMarks(install().prefs(), QString::fromUtf8(test::kAlice.id),
            idsFrom(450, QStringLiteral("alice-")));
        install().storeSignIn(test::kBob, QStringLiteral("pc-1"));
        AppState &state = newState();
        test::await(state.initialize());
        QCOMPARE(state.account().currentUser()->id, QString::fromUtf8(test::kBob.id));
        QVERIFY(settle());
        server().clearRequests();

        MessageCenterUnread &center = newCenter();
        test::await(center.refresh(sourcesOf(state), true));

        QCOMPARE(mergeSizes(), QList<int>());
        QVERIFY(center.readIds().isEmpty());
        QVERIFY(
            server().state().messageCenter().marksOf(QString::fromUtf8(test::kBob.id)).isEmpty());
        QVERIFY(install().prefs().getString(keyOf("n72.read", test::kBob)));
        // The first account's marks stay where they were.
        QVERIFY(install().prefs().getString(QStringLiteral("n72.read"))->contains("alice-449"));
    }

    // Marks that never reached the server stay with their account while another one signs in on
    // this machine, come back when it signs in again, and go to it alone; so do the message
    // center page's own writes.
    void eachAccountKeepsItsMarks()
    {
        AppState &state = quietState();
        const auto signIn = [&](const test::SeedAccount &account) {
            test::await(state.logout());
            QCOMPARE(test::await(state.login(QString::fromUtf8(account.loginId),
                         QString::fromUtf8(account.password), true)),
                std::optional<QString>());
            QVERIFY(settle());
            server().clearRequests();
        };
        storeMarks(install().prefs(), QString::fromUtf8(test::kAlice.id), { "alice-1" });
        server().answerNext(1, 500, R"({"detail":"busy"})", "application/json",
            QStringLiteral("/veyra/api/users/message-center-state/merge"));
        MessageCenterUnread &center = newCenter();
        center.bind(sourcesOf(state));
        QVERIFY(test::waitUntil([&] { return countOf(kHistoryLine) == 1; }));
        QVERIFY(settle());
        QVERIFY(center.readIds().contains(QStringLiteral("alice-1")));
        QCOMPARE(install().prefs().getBool(keyOf("n52.stateMerged", test::kAlice)),
            std::optional<bool>(false));

        signIn(test::kBob);
        test::await(center.refresh(sourcesOf(state), true));
        QVERIFY(!center.readIds().contains(QStringLiteral("alice-1")));
        center.markRead(QStringLiteral("bob-1"));
        center.writePageMarks({ QStringLiteral("bob-h") }, {}, false);
        QVERIFY(install().prefs().getString(keyOf("n52.handled", test::kBob))->contains("bob-h"));
        QCOMPARE(install().prefs().getBool(keyOf("n52.receiptsInCenter", test::kBob)),
            std::optional<bool>(false));

        signIn(test::kAlice);
        test::await(center.refresh(sourcesOf(state), true));
        QVERIFY(center.readIds().contains(QStringLiteral("alice-1")));
        QVERIFY(!center.readIds().contains(QStringLiteral("bob-1")));
        QVERIFY(!center.handledIds().contains(QStringLiteral("bob-h")));
        QVERIFY(center.receiptsInCenter());
        QVERIFY(
            markIds(server().state().messageCenter().marksOf(QString::fromUtf8(test::kAlice.id)))
                .contains(QStringLiteral("alice-1")));
        const QSet<QString> bobOnServer
            = markIds(server().state().messageCenter().marksOf(QString::fromUtf8(test::kBob.id)));
        QVERIFY(!bobOnServer.contains(QStringLiteral("alice-1")));
        QVERIFY(bobOnServer.contains(QStringLiteral("bob-1")));
    }

    void setHandledOnAnItemInProgress()
    {
        AppState &state = quietState();
        MessageCenterUnread &center = newCenter();
        center.bind(sourcesOf(state));
        QVERIFY(test::waitUntil([&] { return countOf(kHistoryLine) == 1; }));
        center.setInProgress(QStringLiteral("m1"), true);
        QVERIFY(test::waitUntil(
            [&] { return countOf(QStringLiteral("POST /api/users/message-center-state")) == 1; }));
        server().clearRequests();
        QSignalSpy changed(&center, &MessageCenterUnread::changed);
        center.setHandled(QStringLiteral("m1"), true);
        QVERIFY(test::waitUntil(
            [&] { return countOf(QStringLiteral("POST /api/users/message-center-state")) == 2; }));
        QStringList sent;
        for (const auto &request : server().requests())
            sent << QString::fromUtf8(json::dump(*request.jsonObject()));
        QCOMPARE(sent,
            (QStringList { R"({"message_id":"m1","state":"inprogress","active":false})",
                R"({"message_id":"m1","state":"handled","active":true})" }));
        QVERIFY(!center.inProgressIds().contains(QStringLiteral("m1")));
        QVERIFY(center.handledIds().contains(QStringLiteral("m1")));
        QVERIFY(center.readIds().contains(QStringLiteral("m1")));
        QCOMPARE(changed.count(), 1);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestMessageCenterUnread)
#include "tst_message_center_unread.moc"
