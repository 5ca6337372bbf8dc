#include "devserver/state.h"
#include "support/dev_server_fixture.h"

#include <QTest>

using namespace veyra;
using namespace veyra::devserver;

namespace {

Json baseSeed()
{
    return Json { { "users",
        Json::array({ Json { { "id", "u1" }, { "login_id", "a" }, { "password", "pw-a-123" } },
            Json { { "id", "u2" }, { "login_id", "b" }, { "password", "pw-b-123" } } }) } };
}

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
        for (const DevChat &chat : first.chats().chats())
            total += int(first.chats().visibleMessages(chat, chat.members.front().userId).size());
        QVERIFY(total >= 400);
    }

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
        seed["chats"] = Json::parse(chats.constData());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, DevState::fromSeed(seed));
    }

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

        seed["friends"] = Json::parse(R"([{"between":["u1","u1"]}])");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, DevState::fromSeed(seed));
    }
};

QTEST_GUILESS_MAIN(TestDevSeed)
#include "tst_dev_seed.moc"
