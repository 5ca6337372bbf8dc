/*
 * Checks that dev-server state built from the seed file, a seed object or StateBuilder is stable
 * and validated. Two loads of the seed file must give identical per-chat histories. Message ids
 * must never be reused. Notify cards must carry "desc" and not "body". Malformed chats and
 * friendships must throw std::runtime_error. Builder calls must yield exactly the users,
 * friendships, chats, unread counts and group roles asked for. Walking visible history backward
 * page by page must reproduce the full visible list.
 */
#include "devserver/state.h"
#include "devserver/state_builder.h"
#include "support/dev_server_fixture.h"
#include "support/suite.h"

#include <QTest>

using namespace veyra;
using namespace veyra::devserver;

namespace {

// Two valid users, u1 and u2, that the refusal tests extend with a "chats" or "friends" list, so
// any refusal comes from that list and not from the users.
Json baseSeed()
{
    return Json { { "users",
        Json::array({ Json { { "id", "u1" }, { "login_id", "a" }, { "password", "pw-a-123" } },
            Json { { "id", "u2" }, { "login_id", "b" }, { "password", "pw-b-123" } } }) } };
}

// Flattens what userId sees of a chat into "id@time:type" strings, with millisecond ISO times, so
// two separate loads compare by value rather than by pointer; chatById is dereferenced unchecked,
// so the chat must exist.
QStringList historyOf(DevState &state, const QString &chatId, const QString &userId)
{
    QStringList texts;
    DevChat *chat = state.chats().chatById(chatId);
    for (const DevMessage *message : state.chats().visibleMessages(*chat, userId))
        texts.append(message->id + QLatin1Char('@') + message->createdAt.toString(Qt::ISODateWithMs)
            + QLatin1Char(':') + message->contentType);
    return texts;
}

} // namespace

class TestDevSeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ids, times and types must not vary between loads, and u1001 must see something in each of
    // the five chats; the later total takes each chat as seen by its first member, so front()
    // needs every chat to have one.
    void seedHistoryIsTheSameOnEveryLoad()
    {
        DevState first = DevState::fromSeedFile(test::DevServerFixture::seedFile());
        DevState second = DevState::fromSeedFile(test::DevServerFixture::seedFile());
        for (const char *chat : { "g1", "g2", "p1", "p2", "bot1" }) {
            const QStringList history
                = historyOf(first, QLatin1String(chat), QStringLiteral("u1001"));
            QVERIFY(!history.isEmpty());
            QCOMPARE(historyOf(second, QLatin1String(chat), QStringLiteral("u1001")), history);
        }
        int total = 0;
        // Sums each chat's visible count; the bound of 400 keeps the seed from shrinking
        // unnoticed.
        for (const DevChat &chat : first.chats().chats())
            total += int(first.chats().visibleMessages(chat, chat.members.front().userId).size());
        QVERIFY(total >= 400);
    }

    // Clients key messages by id: one given out once is never given to another message, not
    // even after the first is gone.
    void messageIdsAreNeverGivenTwice()
    {
        DevState state = DevState::fromSeedFile(test::DevServerFixture::seedFile());
        // Every id the seed handed out, including m1010, which is removed next so that a freed id
        // would be the first candidate for reuse.
        QSet<QString> given;
        for (const DevMessage &message : state.chats().messages())
            given.insert(message.id);
        QVERIFY(given.contains(QStringLiteral("m1010")));
        QVERIFY(state.chats().removeMessage(QStringLiteral("m1010")));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Each of the 1500 new ids must differ from every seed id and from every earlier new one,
        // since it is added to the set after the check.
        for (int i = 0; i < 1500; ++i) {
            DevMessage message;
            message.chatId = QStringLiteral("p1");
            message.senderId = QStringLiteral("u1001");
            message.content = QString::number(i);
            const QString id = state.chats().addMessage(std::move(message), now).id;
            QVERIFY2(!given.contains(id), qPrintable(id));
            given.insert(id);
        }
    }

    // Notify cards carry their description where the client reads it.
    void seedNotifyCardsCarryADescription()
    {
        DevState state = DevState::fromSeedFile(test::DevServerFixture::seedFile());
        int cards = 0;
        for (const DevMessage &message : state.chats().messages()) {
            // value("kind", "") yields "" when the key is absent, so only object payloads whose
            // kind is exactly "notify" are counted.
            if (!message.cardPayload.is_object()
                || message.cardPayload.value("kind", "") != "notify")
                continue;
            ++cards;
            QVERIFY(message.cardPayload.value("desc", Json()).is_string());
            QVERIFY(!message.cardPayload.contains("body"));
        }
        // Keeps the loop from passing vacuously when the seed has no notify cards.
        QVERIFY(cards > 0);
    }

    // Each row is a chats list wrong in exactly one way: a member not in baseSeed (u9), a private
    // chat of one member, an unknown type, a sender who is not a member, a message without
    // created_at, or two chats sharing id "c".
    void malformedChatsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("chats");
        QTest::newRow("unknown member")
            << QByteArray(R"([{"id":"c","type":"group","members":[{"user_id":"u9"}]}])");
        QTest::newRow("private chat of one")
            << QByteArray(R"([{"id":"c","type":"private","members":[{"user_id":"u1"}]}])");
        QTest::newRow("unknown type")
            << QByteArray(R"([{"id":"c","type":"channel","members":[]}])");
        QTest::newRow("message from a stranger") << QByteArray(
            R"([{"id":"c","type":"group","members":[{"user_id":"u1"}],)"
            R"("messages":[{"sender_id":"u2","created_at":"2025-01-01T00:00:00Z"}]}])");
        QTest::newRow("message without a time")
            << QByteArray(R"([{"id":"c","type":"group","members":[{"user_id":"u1"}],)"
                          R"("messages":[{"sender_id":"u1"}]}])");
        QTest::newRow("repeated id")
            << QByteArray(R"([{"id":"c","type":"group"},{"id":"c","type":"group"}])");
    }

    void malformedChatsAreRefused()
    {
        QFETCH(QByteArray, chats);
        Json seed = baseSeed();
        // Only "chats" is replaced; the users stay those of baseSeed.
        seed["chats"] = Json::parse(chats.constData());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, DevState::fromSeed(seed));
    }

    // One "between" entry gives each side its own DevFriend with a distinct id; notes keyed by u1
    // set only u1's remark, so u2's remark stays an empty optional.
    void friendshipsHaveTwoSides()
    {
        Json seed = baseSeed();
        seed["friends"] = Json::parse(
            R"([{"between":["u1","u2"],"notes":{"u1":{"remark":"老同学","tags":["x"]}}}])");
        DevState state = DevState::fromSeed(seed);
        DevFriend *mine = state.social().friendOf(QStringLiteral("u1"), QStringLiteral("u2"));
        DevFriend *theirs = state.social().friendOf(QStringLiteral("u2"), QStringLiteral("u1"));
        QVERIFY(mine && theirs && mine->id != theirs->id);
        QCOMPARE(mine->remark, QStringLiteral("老同学"));
        QVERIFY(!theirs->remark);

        // A friendship of a user with itself must be refused.
        seed["friends"] = Json::parse(R"([{"between":["u1","u1"]}])");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, DevState::fromSeed(seed));
    }

    void builtStateHasWhatTheTestAskedFor()
    {
        const QString a = QStringLiteral("u1");
        const QString b = QStringLiteral("u2");
        const QString c = QStringLiteral("u3");
        // Only bob gets the extra nickname argument; alice's nickname is expected to default to
        // her login "alice". unread(p1, a, 2) gives alice two unread and bob none, and in group
        // {c, a} c is expected to manage while a does not and b is absent.
        DevState state
            = StateBuilder()
                  .user(a, QStringLiteral("alice"), QStringLiteral("alice-pass"))
                  .user(b, QStringLiteral("bob"), QStringLiteral("bob-pass"), QStringLiteral("Bob"))
                  .user(c, QStringLiteral("carol"), QStringLiteral("carol-pass"))
                  .friends(a, b)
                  .privateChat(QStringLiteral("p1"), a, b)
                  .message(QStringLiteral("p1"), a, QStringLiteral("hi"))
                  .message(QStringLiteral("p1"), b, QStringLiteral("hello"))
                  .message(QStringLiteral("p1"), b, QStringLiteral("there?"))
                  .unread(QStringLiteral("p1"), a, 2)
                  .group(QStringLiteral("g1"), QStringLiteral("Team"), { c, a })
                  .build();

        DevUser *bob = state.userByLoginId(QStringLiteral("bob"));
        QVERIFY(bob && bob->id == b && bob->nickname == QStringLiteral("Bob"));
        QVERIFY(state.checkPassword(*bob, QStringLiteral("bob-pass")));
        QCOMPARE(state.userById(a)->nickname, QStringLiteral("alice"));
        QVERIFY(state.social().areFriends(a, b) && state.social().areFriends(b, a));
        QVERIFY(!state.social().areFriends(a, c));

        DevChat *chat = state.chats().chatById(QStringLiteral("p1"));
        QVERIFY(chat && !chat->isGroup());
        QStringList texts;
        for (const DevMessage *message : state.chats().visibleMessages(*chat, a))
            texts << message->content.value_or(QString());
        QCOMPARE(texts, QStringList({ "hi", "hello", "there?" }));
        QCOMPARE(state.chats().unreadCount(*chat, a), 2);
        QCOMPARE(state.chats().unreadCount(*chat, b), 0);

        DevChat *group = state.chats().chatById(QStringLiteral("g1"));
        QVERIFY(group && group->isGroup() && group->name == QStringLiteral("Team"));
        QVERIFY(group->canManage(c) && !group->canManage(a));
        QVERIFY(!group->member(b));
    }

    // Walking a chat's history page by page, each page before the oldest of the last, gives
    // exactly what the member sees of it: other chats' messages between, a message the member
    // deleted, the part cleared and a message sent since are all handled as the whole list does.
    void historyPagesWalkWhatTheMemberSees()
    {
        const QString a = QStringLiteral("u1");
        const QString p1 = QStringLiteral("p1");
        const QString p2 = QStringLiteral("p2");
        StateBuilder builder;
        builder.user(a, QStringLiteral("alice"), QStringLiteral("alice-pass"))
            .user(QStringLiteral("u2"), QStringLiteral("bob"), QStringLiteral("bob-pass"))
            .user(QStringLiteral("u3"), QStringLiteral("carol"), QStringLiteral("carol-pass"))
            .privateChat(p1, a, QStringLiteral("u2"))
            .privateChat(p2, a, QStringLiteral("u3"));
        // Messages with i % 3 == 1 (i = 1, 4, …, 22: eight) go to p2 and interleave with p1's
        // fifteen, so paging must skip other chats' messages.
        for (int i = 0; i < 23; ++i)
            builder.message(i % 3 == 1 ? p2 : p1, a, QStringLiteral("m %1").arg(i));
        DevState state = builder.build();
        ChatState &chats = state.chats();
        DevChat *chat = chats.chatById(p1);
        std::vector<DevMessage *> all = chats.visibleMessages(*chat, a);
        // Hides all[7] for alice alone, and clearing at all[2]'s time hides all[0..2]: four
        // hidden, plus the one message sent next, gives 15 - 4 + 1 = 12 expected.
        all[7]->deletedFor.insert(a);
        chat->member(a)->clearedAt = all[2]->createdAt;
        DevMessage sent;
        sent.chatId = p1;
        sent.senderId = a;
        chats.addMessage(sent, QDateTime::fromSecsSinceEpoch(0));
        const std::vector<DevMessage *> expected = chats.visibleMessages(*chat, a);
        QCOMPARE(expected.size(), all.size() - 4 + 1);

        for (const int limit : { 1, 4, 50 }) {
            std::vector<DevMessage *> walked;
            // An empty time starts from the newest; each page's oldest message becomes the next
            // bound, and pages are prepended so walked ends oldest first.
            QDateTime before;
            // Twenty pages cover the worst case, limit 1: twelve pages plus the empty one that
            // ends the walk.
            for (int pages = 0; pages < 20; ++pages) {
                const std::vector<DevMessage *> page = chats.visiblePage(*chat, a, before, limit);
                QVERIFY(int(page.size()) <= limit);
                if (page.empty())
                    break;
                walked.insert(walked.begin(), page.begin(), page.end());
                before = page.front()->createdAt;
            }
            QCOMPARE(walked, expected);
        }
        // u3 is not a member of p1, so even a first page is empty.
        QVERIFY(chats.visiblePage(*chat, QStringLiteral("u3"), {}, 10).empty());
    }

    // A message to an unknown chat is refused at once with std::logic_error, while a private chat
    // with the unknown u9 is only refused by build(), with the same std::runtime_error a seed
    // would raise.
    void builderRefusesWhatASeedWouldRefuse()
    {
        StateBuilder builder;
        builder.user(QStringLiteral("u1"), QStringLiteral("a"), QStringLiteral("pw-a-123"));
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
            builder.message(QStringLiteral("nope"), QStringLiteral("u1"), QStringLiteral("x")));
        builder.privateChat(QStringLiteral("p1"), QStringLiteral("u1"), QStringLiteral("u9"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, builder.build());
    }
};

VEYRA_TEST_GUILESS_MAIN(TestDevSeed)
#include "tst_dev_seed.moc"
