/*
 * Tests the message-center state calls of ApiService: reading and setting marks, the bulk merge,
 * the receipts setting, and pushMessageCenterMarks. pushMessageCenterMarks sends read, handled and
 * in-progress ids as merge requests of at most 200 entries, in that order, and stops at the first
 * batch the server refuses. Tests clear the dev server's recorded requests first, then inspect
 * either those requests (mergeRequests, entriesOf) or the marks the server keeps for Alice
 * (serverMarks). Alice starts with three seeded marks, hence the 3 + n counts.
 */
#include "api_call_test.h"
#include "support/suite.h"

#include <memory>

using namespace veyra;
using namespace veyra::test;

namespace {

// This is the path as the server records it, with the /veyra prefix, so it can be compared with
// recorded requests and used to aim a canned answer.
const QString kMergePath = QStringLiteral("/veyra/api/users/message-center-state/merge");

// For example, ids("r", 3) gives r0, r1, r2.
QStringList ids(const QString &prefix, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(prefix + QString::number(i));
    return list;
}

// "message_id:state" of each entry of a merge request body, in order.
QStringList entriesOf(const devserver::DevRequest &request)
{
    QStringList entries;
    const Json body = request.jsonObject().value_or(Json::object());
    for (const Json &entry : body.at("states"))
        entries.append(
            json::toQString(entry.at("message_id")) + ':' + json::toQString(entry.at("state")));
    return entries;
}

} // namespace

class TestApiMessageCenter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInApi> m_session;

    devserver::DevServer &server() { return m_session->server(); }

    // Reads Alice's marks straight from the server's state, not through the API, so a refused
    // batch is seen to have stored nothing.
    QStringList serverMarks()
    {
        QStringList marks;
        for (const auto &[messageId, state] :
            server().state().messageCenter().marksOf(QString::fromUtf8(kAlice.id)))
            marks.append(messageId + ':' + state);
        return marks;
    }

    // Gives one entry per recorded request: the number of states for a merge request, or the path
    // for any other request, so a stray request shows up in the list. For example, 450 entries
    // give "200", "200", "50".
    QStringList mergeRequests()
    {
        QStringList sizes;
        for (const devserver::DevRequest &request : server().requests()) {
            sizes.append(request.path == kMergePath
                    ? QString::number(request.jsonObject()->at("states").size())
                    : request.path);
        }
        return sizes;
    }

private Q_SLOTS:
    void init()
    {
        // This session's install id; the phone in marksAreSharedByTheAccountsDevices signs in as
        // Alice with another one.
        m_session = std::make_unique<SignedInApi>(kAlice, QStringLiteral("alice-desktop-51c2"));
    }
    void cleanup() { m_session.reset(); }

    void calls_data()
    {
        addCallColumns();
        const QString base = QStringLiteral("/veyra/api/users/message-center-state");
        // bm_201 appears twice, once per state, so the answer lists (message, state) pairs, not
        // one entry per message.
        QTest::newRow("read the marks")
            << ApiCall([](ApiService &a) { return a.getMessageCenterState(); }) << QByteArray("GET")
            << base << QStringList() << QByteArray() << 200
            << summaryIs(dumped,
                   R"({"states":[{"message_id":"bm_201","state":"read"},)"
                   R"({"message_id":"bm_201","state":"handled"},)"
                   R"({"message_id":"bm_202","state":"inprogress"}],"receipts_in_center":true})");
        QTest::newRow("clear the in-progress mark")
            << ApiCall([](ApiService &a) {
                   return a.setMessageCenterState(
                       QStringLiteral("bm_202"), QStringLiteral("inprogress"), false);
               })
            << QByteArray("POST") << base << QStringList()
            << QByteArray(R"({"message_id":"bm_202","state":"inprogress","active":false})") << 200
            << summaryIs(dumped, R"({"message_id":"bm_202","state":"inprogress","active":false})");
        // A state outside the known ones is refused with 422 and the generic request-format text.
        QTest::newRow("an unknown mark is refused")
            << ApiCall([](ApiService &a) {
                   return a.setMessageCenterState(
                       QStringLiteral("bm_202"), QStringLiteral("done"), true);
               })
            << QByteArray("POST") << base << QStringList()
            << QByteArray(R"({"message_id":"bm_202","state":"done","active":true})") << 422
            << summaryIs(dumped, "请求格式错误");
        // Two states for the same message are two entries, so the merge counts 2.
        QTest::newRow("merge") << ApiCall([](ApiService &a) {
            return a.mergeMessageCenterStates({ { QStringLiteral("bm_1"), QStringLiteral("read") },
                { QStringLiteral("bm_1"), QStringLiteral("handled") } });
        }) << QByteArray("POST")
                               << base + "/merge" << QStringList()
                               << QByteArray(R"({"states":[{"message_id":"bm_1","state":"read"},)"
                                             R"({"message_id":"bm_1","state":"handled"}]})")
                               << 200 << summaryIs(dumped, R"({"merged":2})");
        QTest::newRow("receipts setting")
            << ApiCall([](ApiService &a) { return a.setMessageCenterReceiptsSetting(false); })
            << QByteArray("POST") << "/veyra/api/users/message-center-receipts-setting"
            << QStringList() << QByteArray(R"({"enabled":false})") << 200
            << summaryIs(dumped, R"({"receipts_in_center":false})");
    }

    void calls() { checkCallRow(server(), *m_session->api); }

    void marksGoOutInBatchesInTheirOrder()
    {
        // Only this push's requests are counted from here.
        server().clearRequests();
        const bool pushed = test::await(
            m_session->api->pushMessageCenterMarks(ids("r", 150), ids("h", 150), ids("p", 150)));

        QVERIFY(pushed);
        // The 450 ids are read first, handled next and in-progress last, cut every 200: the first
        // batch is r0 to r149 plus h0 to h49, so a batch can mix kinds.
        QCOMPARE(mergeRequests(), QStringList({ "200", "200", "50" }));
        const auto &requests = server().requests();
        QStringList sent;
        for (const devserver::DevRequest &request : requests)
            sent += entriesOf(request);
        QStringList expected;
        for (const QString &id : ids("r", 150))
            expected.append(id + ":read");
        for (const QString &id : ids("h", 150))
            expected.append(id + ":handled");
        for (const QString &id : ids("p", 150))
            expected.append(id + ":inprogress");
        QCOMPARE(sent, expected);
        QCOMPARE(entriesOf(requests.at(1)).first(), QStringLiteral("h50:handled"));
        // The three seeded marks plus the 450 pushed ones.
        QCOMPARE(serverMarks().size(), 3 + 450);
    }

    void aFailedBatchEndsThePush()
    {
        // The server refuses the second batch: it holds an entry without a message id.
        QStringList read = ids("r", 450);
        // r250 falls in the second batch (entries 200 to 399). The first batch is stored, the
        // second is refused, and the third is never sent.
        read[250] = QString();
        server().clearRequests();
        const bool pushed = test::await(m_session->api->pushMessageCenterMarks(read, {}, {}));

        QVERIFY(!pushed);
        QCOMPARE(mergeRequests(), QStringList({ "200", "200" }));
        QCOMPARE(serverMarks().size(), 3 + 200);
        QVERIFY(!serverMarks().contains(QStringLiteral("r449:read")));
    }

    void aRefusedBatchOfAnyStatusEndsThePush_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("server error") << 500;
        QTest::newRow("not found") << 404;
        QTest::newRow("unauthorized, not renewed") << 401;
    }

    void aRefusedBatchOfAnyStatusEndsThePush()
    {
        QFETCH(int, status);
        // Only the first merge is refused. 201 ids would need two batches, but the push stops
        // after the one it sent, whatever the status.
        server().answerNext(1, status, R"({"detail":"x"})", "application/json", kMergePath);
        server().clearRequests();
        QVERIFY(!test::await(m_session->api->pushMessageCenterMarks(ids("r", 201), {}, {})));
        QCOMPARE(mergeRequests(), QStringList({ "200" }));
    }

    void nothingToPushSendsNothing()
    {
        server().clearRequests();
        // With no ids at all the push reports success without sending a request.
        QVERIFY(test::await(m_session->api->pushMessageCenterMarks({}, {}, {})));
        QVERIFY(server().requests().isEmpty());
    }

    void marksAreSharedByTheAccountsDevices()
    {
        // A second client signed in as Alice with another install id and device type; a mark set
        // there shows in the desktop session's state.
        ApiService phone;
        signIn(phone, kAlice, QStringLiteral("alice-phone-7f3a"), QStringLiteral("mobile"));
        QCOMPARE(test::await(phone.setMessageCenterState(
                                 QStringLiteral("bm_9"), QStringLiteral("handled"), true))
                     .statusCode,
            200);
        const ApiResponse state = test::await(m_session->api->getMessageCenterState());
        QVERIFY(QString::fromUtf8(json::dump(state.data->at("states")))
                    .contains(QLatin1String(R"({"message_id":"bm_9","state":"handled"})")));

        // Another account keeps its own marks.
        ApiService bob;
        signIn(bob, kBob, QStringLiteral("bob-pc"));
        // Bob's state has no entries, not even the marks Alice set.
        QCOMPARE(test::await(bob.getMessageCenterState()).data->at("states").size(), size_t(0));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestApiMessageCenter)
#include "tst_api_message_center.moc"
