/*
 * Qt Test suite that drives ApiService's friend, profile, block and account calls through a
 * signed-in test session against the dev server, checking the requests sent and the answers
 * decoded. Qt Test runs init before and cleanup after each test function, so every test starts
 * from a new kAlice session. The wire rows pin method, path, query, body, status and JSON checks
 * for single calls. rightsAndRefusals and wrongTypedAnswersFailToDecode are table-driven with
 * their own columns. The remaining tests chain calls across accounts with signInAs and inspect the
 * frames the server pushed to each account id.
 */
#include "api_call_test.h"
#include "models/contact_model.h"
#include "models/friend_model.h"
#include "models/pending_friend_model.h"
#include "models/user_model.h"
#include "support/decode_error.h"
#include "support/suite.h"

using namespace veyra;
using test::ApiCall;

class TestApiFriends : public QObject
{
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup, so it and the two helpers below are only valid
    // inside a test function.
    std::unique_ptr<test::SignedInApi> m_session;

    devserver::DevServer &server() { return m_session->server(); }
    // Forwards one call to the session and returns its ApiResponse, whose statusCode, optional
    // data and optional error text the tests inspect.
    ApiResponse run(const ApiCall &call) { return m_session->run(call); }

    // Alice's friend entries as "user id:friend id".
    QStringList friends()
    {
        const ApiResponse response = run([](ApiService &api) { return api.listFriends(); });
        QStringList texts;
        for (const Json &row : *response.data) {
            const FriendModel model = FriendModel::fromJson(row);
            // With the seed data, Bob's row yields "u1002:f1", since id holds the friend's user id
            // and friendId the friendship entry; the refusal test compares these strings before
            // and after a call.
            texts.append(model.id + QLatin1Char(':') + model.friendId);
        }
        return texts;
    }

private Q_SLOTS:
    // Every test function therefore begins signed in as kAlice, whatever account the previous test
    // switched to.
    void init() { m_session = std::make_unique<test::SignedInApi>(test::kAlice); }
    void cleanup() { m_session.reset(); }

    // Alice's friends: Bob (f1, remark "陈同学"), Carol (f3), Dave (f7). Erin asked her (fr1).
    void wire_data()
    {
        // The rows below supply, in order, the call, HTTP method, path, query items, request body,
        // expected status and JSON checks for the reply.
        test::addCallColumns();

        // With three seeded friends, "/#=3" checks the row count and the "/0/..." checks read
        // Bob's entry, the first element.
        QTest::newRow("friends") << ApiCall([](ApiService &api) { return api.listFriends(); })
                                 << QByteArray("GET") << "/veyra/api/friends/list" << QStringList()
                                 << QByteArray() << 200
                                 << test::jsonHas(
                                        { "/#=3", "/0/id=\"u1002\"", "/0/friend_id=\"f1\"",
                                            "/0/remark=\"陈同学\"", "/0/tags=[\"设计\",\"前端\"]",
                                            "/0/is_starred=true", "/0/group_name=\"同事\"" });
        // The single pending request is fr1, sent to kAlice by u1005.
        QTest::newRow("pending requests")
            << ApiCall([](ApiService &api) { return api.pendingFriends(); }) << QByteArray("GET")
            << "/veyra/api/friends/pending" << QStringList() << QByteArray() << 200
            << test::jsonHas({ "/#=1", "/0/id=\"fr1\"", "/0/requester/id=\"u1005\"",
                   "/0/message=\"你好，我是爬山群的 Erin\"" });
        // With no message argument the body carries only target_user_id; the message key is left
        // out, not sent as null.
        QTest::newRow("request without a message")
            << ApiCall([](ApiService &api) { return api.requestFriend("u1005"); })
            << QByteArray("POST") << "/veyra/api/friends/request" << QStringList()
            << QByteArray(R"({"target_user_id":"u1005"})") << 200
            << test::jsonHas({ "/message=\"好友申请已发送\"" });
        QTest::newRow("request with a message")
            << ApiCall([](ApiService &api) {
                   return api.requestFriend("u1005", QStringLiteral("我是林小雨"));
               })
            << QByteArray("POST") << "/veyra/api/friends/request" << QStringList()
            << QByteArray(R"({"target_user_id":"u1005","message":"我是林小雨"})") << 200
            << test::jsonHas({ "/message=\"好友申请已发送\"" });
        // Accept and reject both name the request id (fr1) in a friend_id field, not a user id.
        QTest::newRow("accept") << ApiCall([](ApiService &api) { return api.acceptFriend("fr1"); })
                                << QByteArray("POST") << "/veyra/api/friends/accept"
                                << QStringList() << QByteArray(R"({"friend_id":"fr1"})") << 200
                                << test::jsonHas({ "/ok=true" });
        QTest::newRow("reject") << ApiCall([](ApiService &api) { return api.rejectFriend("fr1"); })
                                << QByteArray("POST") << "/veyra/api/friends/reject"
                                << QStringList() << QByteArray(R"({"friend_id":"fr1"})") << 200
                                << test::jsonHas({ "/ok=true" });
        // The friendship entry id goes in the path and DELETE sends no body.
        QTest::newRow("delete") << ApiCall([](ApiService &api) { return api.deleteFriend("f3"); })
                                << QByteArray("DELETE") << "/veyra/api/friends/f3" << QStringList()
                                << QByteArray() << 200 << test::jsonHas({ "/ok=true" });
        QTest::newRow("group") << ApiCall([](ApiService &api) {
            return api.setFriendGroup("f3", QStringLiteral("同学"));
        }) << QByteArray("PUT") << "/veyra/api/friends/f3/group"
                               << QStringList() << QByteArray(R"({"group_name":"同学"})") << 200
                               << test::jsonHas({ "/group_name=\"同学\"" });
        // std::nullopt is serialised as an explicit JSON null, and the echoed group_name is null,
        // so the group is cleared rather than left unchanged.
        QTest::newRow("group cleared with null")
            << ApiCall([](ApiService &api) { return api.setFriendGroup("f1", std::nullopt); })
            << QByteArray("PUT") << "/veyra/api/friends/f1/group" << QStringList()
            << QByteArray(R"({"group_name":null})") << 200 << test::jsonHas({ "/group_name=null" });
        // Only the arguments given reach the body: remark and tags are omitted, not nulled.
        QTest::newRow("note: only the star")
            << ApiCall([](ApiService &api) { return api.setFriendNote("f3", true); })
            << QByteArray("PUT") << "/veyra/api/friends/f3/note" << QStringList()
            << QByteArray(R"({"is_starred":true})") << 200 << test::jsonHas({ "/is_starred=true" });
        // An empty object changes nothing: the seeded remark and star on f1 come back as they
        // were.
        QTest::newRow("note: nothing given")
            << ApiCall([](ApiService &api) { return api.setFriendNote("f1", std::nullopt); })
            << QByteArray("PUT") << "/veyra/api/friends/f1/note" << QStringList()
            << QByteArray("{}") << 200
            << test::jsonHas({ "/remark=\"陈同学\"", "/is_starred=true" });
        // The body orders keys remark, tags, is_starred whatever the argument order, and an empty
        // remark is sent as "" yet echoed as null, so an empty string clears it.
        QTest::newRow("note: every value, empty remark clears")
            << ApiCall([](ApiService &api) {
                   return api.setFriendNote(
                       "f1", false, QStringLiteral(""), QStringList { "球友" });
               })
            << QByteArray("PUT") << "/veyra/api/friends/f1/note" << QStringList()
            << QByteArray(R"({"remark":"","tags":["球友"],"is_starred":false})") << 200
            << test::jsonHas({ "/remark=null", "/tags=[\"球友\"]", "/is_starred=false" });
        QTest::newRow("own profile")
            << ApiCall([](ApiService &api) { return api.getProfile(); }) << QByteArray("GET")
            << "/veyra/api/users/me" << QStringList() << QByteArray() << 200
            << test::jsonHas({ "/id=\"u1001\"", "/login_id=\"alice\"" });
        // Besides profile fields, a profile carries the relation flags as seen by the caller:
        // friend, self, pending request, starred, blocked.
        QTest::newRow("a friend's profile")
            << ApiCall([](ApiService &api) { return api.getUserProfile("u1002"); })
            << QByteArray("GET") << "/veyra/api/users/profile/u1002" << QStringList()
            << QByteArray() << 200
            << test::jsonHas({ "/nickname=\"Bob Chen\"", "/login_id=\"bob\"", "/remark=\"陈同学\"",
                   "/public_id=\"veyra_bob\"", "/source=\"通过搜索账号添加\"", "/is_friend=true",
                   "/is_self=false", "/request_pending=false", "/is_starred=true",
                   "/is_blocked=false" });
        // limit=20 is added to the query although the caller passes only the text.
        QTest::newRow("search") << ApiCall([](ApiService &api) { return api.searchUsers("bob"); })
                                << QByteArray("GET") << "/veyra/api/users/search"
                                << QStringList { "q=bob", "limit=20" } << QByteArray() << 200
                                << test::jsonHas({ "/#=1", "/0/id=\"u1002\"" });
        // An empty text is still sent as "q=" with the limit, and the server returns an empty
        // array.
        QTest::newRow("search with an empty text")
            << ApiCall([](ApiService &api) { return api.searchUsers(""); }) << QByteArray("GET")
            << "/veyra/api/users/search" << QStringList { "q=", "limit=20" } << QByteArray() << 200
            << test::jsonHas({ "/#=0" });
        // Phone search answers with one object, so the checks read "/id" rather than "/0/id".
        QTest::newRow("search by phone")
            << ApiCall([](ApiService &api) { return api.searchUserByPhone("13800000003"); })
            << QByteArray("GET") << "/veyra/api/users/search/phone"
            << QStringList { "phone=13800000003" } << QByteArray() << 200
            << test::jsonHas({ "/id=\"u1003\"" });
        QTest::newRow("blocked") << ApiCall([](ApiService &api) { return api.getBlockedList(); })
                                 << QByteArray("GET") << "/veyra/api/users/blocked" << QStringList()
                                 << QByteArray() << 200 << test::jsonHas({ "/#=0" });
        // The target goes in the path and POST is sent with an empty body.
        QTest::newRow("block: POST without a body")
            << ApiCall([](ApiService &api) { return api.blockUser("u1005"); }) << QByteArray("POST")
            << "/veyra/api/users/block/u1005" << QStringList() << QByteArray() << 200
            << test::jsonHas({ "/is_blocked=true" });
        QTest::newRow("unblock") << ApiCall([](ApiService &api) {
            return api.unblockUser("u1005");
        }) << QByteArray("POST") << "/veyra/api/users/unblock/u1005"
                                 << QStringList() << QByteArray() << 200
                                 << test::jsonHas({ "/is_blocked=false" });
        QTest::newRow("change password")
            << ApiCall([](ApiService &api) {
                   return api.changePassword("alice-demo-pass", "alice-new-pass");
               })
            << QByteArray("POST") << "/veyra/api/users/change-password" << QStringList()
            << QByteArray(R"({"old_password":"alice-demo-pass","new_password":"alice-new-pass"})")
            << 200 << test::jsonHas({ "/ok=true" });
        // deleteAccount adds confirm:true to the body beside the password.
        QTest::newRow("delete the account")
            << ApiCall([](ApiService &api) { return api.deleteAccount("alice-demo-pass"); })
            << QByteArray("POST") << "/veyra/api/users/delete-account" << QStringList()
            << QByteArray(R"({"password":"alice-demo-pass","confirm":true})") << 200
            << test::jsonHas({ "/ok=true" });
        // The first argument is the group switch and the second the private one: (false, true)
        // gives notify_private true and notify_group false, with private written first.
        QTest::newRow("notification switches: private first in the body")
            << ApiCall([](ApiService &api) { return api.setNotifySettings(false, true); })
            << QByteArray("POST") << "/veyra/api/users/notify-settings" << QStringList()
            << QByteArray(R"({"notify_private":true,"notify_group":false})") << 200
            << test::jsonHas({ "/notify_private=true", "/notify_group=false" });
        QTest::newRow("multi-device setting")
            << ApiCall([](ApiService &api) { return api.getMultiDeviceSetting(); })
            << QByteArray("GET") << "/veyra/api/users/multi-device-setting" << QStringList()
            << QByteArray() << 200 << test::jsonHas({ "/multi_device_sync=true" });
        // The request field is "enabled" while the reply reports the value as multi_device_sync.
        QTest::newRow("multi-device setting changed")
            << ApiCall([](ApiService &api) { return api.setMultiDeviceSetting(false); })
            << QByteArray("POST") << "/veyra/api/users/multi-device-setting" << QStringList()
            << QByteArray(R"({"enabled":false})") << 200
            << test::jsonHas({ "/multi_device_sync=false" });
    }

    // Compares the current wire_data row against the request the server recorded and the reply the
    // session's api returned.
    void wire() { test::checkCallRow(server(), *m_session->api); }

    void rightsAndRefusals_data()
    {
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        // Shared detail text for the three rows that touch a friendship entry owned by another
        // account.
        const QString foreign = QStringLiteral("只能管理自己的好友");
        // f2 is Bob's side of his friendship with Alice, fr2 Dave's request to Bob.
        QTest::newRow("delete another's friend")
            << ApiCall([](ApiService &api) { return api.deleteFriend("f2"); }) << 403 << foreign;
        QTest::newRow("group another's friend") << ApiCall([](ApiService &api) {
            return api.setFriendGroup("f2", QStringLiteral("x"));
        }) << 403 << foreign;
        QTest::newRow("note another's friend")
            << ApiCall([](ApiService &api) { return api.setFriendNote("f2", true); }) << 403
            << foreign;
        QTest::newRow("accept another's request")
            << ApiCall([](ApiService &api) { return api.acceptFriend("fr2"); }) << 403
            << QStringLiteral("只能处理发给你的好友申请");
        QTest::newRow("reject another's request")
            << ApiCall([](ApiService &api) { return api.rejectFriend("fr2"); }) << 403
            << QStringLiteral("只能处理发给你的好友申请");
        // f99 matches no entry, so the answer is 404 rather than 403.
        QTest::newRow("unknown friend")
            << ApiCall([](ApiService &api) { return api.deleteFriend("f99"); }) << 404
            << QStringLiteral("好友不存在");
        // u1002 is already kAlice's friend, giving 409; asking u1001, kAlice herself, below gives
        // 400.
        QTest::newRow("ask a friend again")
            << ApiCall([](ApiService &api) { return api.requestFriend("u1002"); }) << 409
            << QStringLiteral("你们已经是好友了");
        QTest::newRow("ask oneself")
            << ApiCall([](ApiService &api) { return api.requestFriend("u1001"); }) << 400
            << QStringLiteral("不能添加自己为好友");
        QTest::newRow("wrong old password")
            << ApiCall([](ApiService &api) { return api.changePassword("nope", "alice-new-pass"); })
            << 400 << QStringLiteral("原密码错误");
        // The old password is right here, so the 422 comes only from the new password's length
        // check.
        QTest::newRow("short new password")
            << ApiCall([](ApiService &api) { return api.changePassword("alice-demo-pass", "123"); })
            << 422 << QStringLiteral("新密码至少6位");
        QTest::newRow("delete with a wrong password")
            << ApiCall([](ApiService &api) { return api.deleteAccount("nope"); }) << 400
            << QStringLiteral("密码错误");
        QTest::newRow("unknown profile")
            << ApiCall([](ApiService &api) { return api.getUserProfile("u9"); }) << 404
            << QStringLiteral("用户不存在");
        QTest::newRow("unknown phone")
            << ApiCall([](ApiService &api) { return api.searchUserByPhone("1"); }) << 404
            << QStringLiteral("未找到该手机号对应的用户");
    }

    // A refused call must return the expected status, no data, and exactly the server's detail
    // text as error, and must leave the caller's friend list unchanged.
    void rightsAndRefusals()
    {
        QFETCH(ApiCall, call);
        QFETCH(int, status);
        QFETCH(QString, detail);
        // The snapshot is itself an API call, taken before the refused call so the final
        // comparison shows the refusal changed nothing.
        const QStringList before = friends();
        const ApiResponse response = run(call);
        QCOMPARE(response.statusCode, status);
        QVERIFY(!response.data);
        QCOMPARE(response.error, detail);
        QCOMPARE(friends(), before);
    }

    void profileNeverCarriesAnErrorText()
    {
        // Makes the server answer the next call with status 500 and a JSON detail body instead of
        // serving it normally.
        server().answerNext(1, 500, R"({"detail":"服务器错误"})");
        const ApiResponse failed = run([](ApiService &api) { return api.getProfile(); });
        QCOMPARE(failed.statusCode, 500);
        QVERIFY(!failed.data);
        // Even with a detail in the body, getProfile leaves error empty; the check after the token
        // expiry shows the same for a 401.
        QVERIFY(!failed.error);
        // Expiring the access tokens makes the next profile request come back as 401.
        server().expireAccessTokens();
        const ApiResponse refused = run([](ApiService &api) { return api.getProfile(); });
        QCOMPARE(refused.statusCode, 401);
        QVERIFY(!refused.error);
    }

    void friendRequestRoundTrip()
    {
        // Dave asks Erin; she sees and accepts it; both now list each other.
        m_session->signInAs(test::kDave);
        run([](ApiService &api) { return api.requestFriend("u1005", QStringLiteral("加个好友")); });
        // Pushed frames are looked up by account id string; exactly one frame means the request
        // notified Erin once.
        const QList<Json> toErin = server().pushedFrames(QString::fromUtf8(test::kErin.id));
        QCOMPARE(toErin.size(), 1);
        test::expectJson(toErin.first(),
            { "/type=\"friend_request\"", "/from=\"u1004\"", "/to=\"u1005\"",
                "/from_nickname=\"赵大伟\"" });
        // The request id is taken from the pushed frame, as the test has no other way to know the
        // id the server assigned.
        const QString requestId = json::toQString(toErin.first().at("request_id"));

        m_session->signInAs(test::kErin);
        const ApiResponse pending = run([](ApiService &api) { return api.pendingFriends(); });
        // Reads element 0, so this relies on Erin having no other pending request ahead of Dave's.
        const PendingFriendModel request = PendingFriendModel::fromJson(pending.data->at(0));
        QCOMPARE(request.id, requestId);
        QCOMPARE(request.requester.id, QStringLiteral("u1004"));
        QCOMPARE(request.message, QStringLiteral("加个好友"));
        QCOMPARE(
            run([requestId](ApiService &api) { return api.acceptFriend(requestId); }).statusCode,
            200);
        // Both accounts, on all their devices.
        for (const test::SeedAccount &account : { test::kDave, test::kErin })
            test::expectJson(server().pushedFrames(QString::fromUtf8(account.id)).last(),
                { "/type=\"friend_accepted\"", "/request_id=\"" + requestId + "\"",
                    "/from=\"u1005\"", "/nickname=\"Erin Wu\"" });
        // Accepting the same request again gives 409, since it is no longer pending.
        QCOMPARE(
            run([requestId](ApiService &api) { return api.acceptFriend(requestId); }).statusCode,
            409);
        const ApiResponse profile
            = run([](ApiService &api) { return api.getUserProfile("u1004"); });
        // Erin now sees Dave's profile with is_friend set.
        test::expectJson(*profile.data, { "/is_friend=true" });

        // Deleting ends it on both sides and tells the other.
        const ApiResponse list = run([](ApiService &api) { return api.listFriends(); });
        // Uses the first entry of Erin's list as the friendship to delete; the checks below
        // confirm it was the one with Dave.
        const QString friendId = FriendModel::fromJson(list.data->at(0)).friendId;
        run([friendId](ApiService &api) { return api.deleteFriend(friendId); });
        for (const test::SeedAccount &account : { test::kDave, test::kErin })
            test::expectJson(server().pushedFrames(QString::fromUtf8(account.id)).last(),
                { "/type=\"friend_deleted\"", "/from=\"u1005\"" });
        m_session->signInAs(test::kDave);
        // Entries read "user id:friend id", so no entry may begin with Erin's user id.
        for (const QString &entry : friends())
            QVERIFY(!entry.startsWith(QLatin1String("u1005:")));
    }

    // A request turned down leaves the pending list of every device of the account that turned it
    // down; the requester hears nothing.
    void friendRequestTurnedDown()
    {
        m_session->signInAs(test::kDave);
        run([](ApiService &api) { return api.requestFriend("u1005", QStringLiteral("加个好友")); });
        const QString requestId = json::toQString(
            server().pushedFrames(QString::fromUtf8(test::kErin.id)).last().at("request_id"));
        // Dave's frame count before the rejection, compared afterwards to show he was sent
        // nothing.
        const qsizetype toDave = server().pushedFrames(QString::fromUtf8(test::kDave.id)).size();

        m_session->signInAs(test::kErin);
        QCOMPARE(
            run([requestId](ApiService &api) { return api.rejectFriend(requestId); }).statusCode,
            200);
        // The rejection reaches Erin's own devices as a friend_request frame carrying status
        // rejected.
        test::expectJson(server().pushedFrames(QString::fromUtf8(test::kErin.id)).last(),
            { "/type=\"friend_request\"", "/request_id=\"" + requestId + "\"", "/from=\"u1004\"",
                "/to=\"u1005\"", "/status=\"rejected\"" });
        QCOMPARE(server().pushedFrames(QString::fromUtf8(test::kDave.id)).size(), toDave);
        // Erin's pending list ends empty, so the rejected request is gone from it.
        QCOMPARE(run([](ApiService &api) { return api.pendingFriends(); }).data->size(), size_t(0));
    }

    void settingsAndPasswordsStick()
    {
        // (false, true) turns private notifications on and group ones off, which the profile read
        // below must show.
        run([](ApiService &api) { return api.setNotifySettings(false, true); });
        const UserModel me
            = UserModel::fromJson(*run([](ApiService &api) { return api.getProfile(); }).data);
        QVERIFY(me.notifyPrivate);
        QVERIFY(!me.notifyGroup);

        run([](ApiService &api) {
            return api.changePassword("alice-demo-pass", "alice-new-pass");
        });
        const Json device { { "install_id", "i" } };
        // Login goes straight through the session's api and test::await rather than run; after the
        // change the old password gets 401 and the new one 200.
        QCOMPARE(
            test::await(m_session->api->login("alice", "alice-demo-pass", true, device)).statusCode,
            401);
        QCOMPARE(
            test::await(m_session->api->login("alice", "alice-new-pass", true, device)).statusCode,
            200);
    }

    void blockingShowsInTheListAndTheProfile()
    {
        run([](ApiService &api) { return api.blockUser("u1005"); });
        // Blocking the same user twice still leaves a single list entry.
        run([](ApiService &api) { return api.blockUser("u1005"); });
        const ApiResponse list = run([](ApiService &api) { return api.getBlockedList(); });
        test::expectJson(*list.data, { "/#=1", "/0/id=\"u1005\"", "/0/login_id=\"erin\"" });
        const ApiResponse profile
            = run([](ApiService &api) { return api.getUserProfile("u1005"); });
        test::expectJson(*profile.data, { "/is_blocked=true", "/request_pending=false" });
        // Blocking one's own id (u1001) is refused with 400.
        QCOMPARE(run([](ApiService &api) { return api.blockUser("u1001"); }).statusCode, 400);
    }

    void deletedAccountCannotSignIn()
    {
        run([](ApiService &api) { return api.deleteAccount("alice-demo-pass"); });
        const Json device { { "install_id", "i" } };
        const ApiResponse login
            = test::await(m_session->api->login("alice", "alice-demo-pass", true, device));
        // A deleted account is refused with 403 at login, not 401.
        QCOMPARE(login.statusCode, 403);
        m_session->signInAs(test::kBob);
        const ApiResponse list = run([](ApiService &api) { return api.listFriends(); });
        // Bob's friend list no longer contains a row whose id is kAlice's user id.
        for (const Json &row : *list.data)
            QVERIFY(row.at("id") != "u1001");
    }

    // Each answer carries one field of the wrong JSON type: a number among tags, a string as
    // requester, a number as id, 0 as notify_group.
    void wrongTypedAnswersFailToDecode_data()
    {
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("key");
        QTest::newRow("friend tags") << ApiCall([](ApiService &api) { return api.listFriends(); })
                                     << QByteArray(R"([{"id":"u1","tags":["a",2]}])") << "tags";
        QTest::newRow("pending requester")
            << ApiCall([](ApiService &api) { return api.pendingFriends(); })
            << QByteArray(R"([{"id":"fr1","requester":"u1"}])") << "requester";
        QTest::newRow("search result")
            << ApiCall([](ApiService &api) { return api.searchUsers("a"); })
            << QByteArray(R"([{"id":1}])") << "id";
        QTest::newRow("own profile switch")
            << ApiCall([](ApiService &api) { return api.getProfile(); })
            << QByteArray(R"({"id":"u1001","notify_group":0})") << "notify_group";
    }

    void wrongTypedAnswersFailToDecode()
    {
        QFETCH(ApiCall, call);
        QFETCH(QByteArray, answer);
        QFETCH(QString, key);
        // The canned answer comes with status 200 so run yields data and only the model decode can
        // fail.
        server().answerNext(1, 200, answer);
        // The raw JSON parses fine; the type error surfaces only when a model reads the field.
        const Json data = *run(call).data;
        const QString path = server().requests().first().path;
        // Picks the model by request path suffix: "/list" friends, "/pending" requests, "/search"
        // contacts, anything else (the "/users/me" profile) UserModel.
        const auto decode = [&] {
            if (path.endsWith(QLatin1String("/list")))
                FriendModel::fromJson(data.at(0));
            else if (path.endsWith(QLatin1String("/pending")))
                PendingFriendModel::fromJson(data.at(0));
            else if (path.endsWith(QLatin1String("/search")))
                ContactModel::fromJson(data.at(0));
            else
                UserModel::fromJson(data);
        };
        // decodeErrorKey runs the decode and yields the key named in the resulting error, which
        // must be the wrongly typed field.
        QCOMPARE(test::decodeErrorKey(decode), key);
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in this .cpp file.
VEYRA_TEST_GUILESS_MAIN(TestApiFriends)
#include "tst_api_friends.moc"
