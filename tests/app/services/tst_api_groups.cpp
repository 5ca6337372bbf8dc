/*
 * Tests the group-chat calls of ApiService against the dev server, signed in through a
 * test::SignedInApi that init builds fresh for each test function and cleanup drops. The wire rows
 * check each call's method, path, query, request body, status and parts of the answer through the
 * shared checkCallRow helper. rightsAreChecked runs refused calls as different seed accounts and
 * confirms g1's roles are unchanged afterwards. The remaining tests follow joining, removal, info
 * changes, owner transfer, dissolving and creation through to the frames the server records per
 * user. The roles helper reads state as whoever is signed in, so tests switch back to Alice before
 * reading g1.
 */
#include "api_call_test.h"
#include "models/group_member_model.h"
#include "support/decode_error.h"
#include "support/suite.h"

using namespace veyra;
using test::ApiCall;

class TestApiGroups : public QObject
{
    Q_OBJECT

private:
    // Built in init for every test function and reset in cleanup; server() and run() dereference
    // it, so they only work between those two slots.
    std::unique_ptr<test::SignedInApi> m_session;

    devserver::DevServer &server() { return m_session->server(); }
    ApiResponse run(const ApiCall &call) { return m_session->run(call); }

    // Lists a group's members as "userId:role" in the server's order, fetched as the account that
    // is signed in at the time. It dereferences the answer's data without a check, so the caller
    // must be a member: a refused call has no data (see rightsAreChecked).
    QStringList roles(const QString &chatId)
    {
        const ApiResponse response
            = run([chatId](ApiService &api) { return api.getGroupMembers(chatId); });
        QStringList texts;
        for (const Json &row : *response.data) {
            const GroupMemberModel member = GroupMemberModel::fromJson(row);
            texts.append(member.userId + QLatin1Char(':') + member.role);
        }
        return texts;
    }

private Q_SLOTS:
    void init() { m_session = std::make_unique<test::SignedInApi>(test::kAlice); }
    void cleanup() { m_session.reset(); }

    // Alice owns g1 (Bob admin, Carol and Dave members) and is a member of Carol's g2.
    void wire_data()
    {
        // Sets up the columns the rows below fill, in this order: the call, the expected method,
        // path, query list, request body, status and a check on the answer.
        test::addCallColumns();

        // Per the comment above, g1 has four members; the owner comes first and the admin, Bob,
        // second.
        QTest::newRow("members, owner first")
            << ApiCall([](ApiService &api) { return api.getGroupMembers("g1"); })
            << QByteArray("GET") << "/veyra/api/chat/group/g1/members" << QStringList()
            << QByteArray() << 200
            << test::jsonHas({ "/#=4", "/0/user_id=\"u1001\"", "/0/role=\"owner\"",
                   "/1/role=\"admin\"", "/1/alias=\"Bob\"" });
        // The member ids go out as member_ids in the order they were given.
        QTest::newRow("create") << ApiCall([](ApiService &api) {
            return api.createGroup("读书会", { "u1003", "u1004" });
        }) << QByteArray("POST") << "/veyra/api/chat/create-group"
                                << QStringList()
                                << QByteArray(R"({"name":"读书会","member_ids":["u1003","u1004"]})")
                                << 200 << test::jsonHas({ "/name=\"读书会\"" });
        // An empty member list is still sent, as an empty array, rather than left out.
        QTest::newRow("create without members")
            << ApiCall([](ApiService &api) { return api.createGroup("独处", {}); })
            << QByteArray("POST") << "/veyra/api/chat/create-group" << QStringList()
            << QByteArray(R"({"name":"独处","member_ids":[]})") << 200
            << test::jsonHas({ "/name=\"独处\"" });
        // Joining by the number of a group Alice already belongs to (Carol's g2) is not an error:
        // it answers the chat and sets already_member.
        QTest::newRow("join an own group")
            << ApiCall([](ApiService &api) { return api.joinGroup("100002"); })
            << QByteArray("POST") << "/veyra/api/chat/join-group" << QStringList()
            << QByteArray(R"({"group_no":"100002"})") << 200
            << test::jsonHas(
                   { "/chat_id=\"g2\"", "/name=\"周末爬山小分队\"", "/already_member=true" });
        QTest::newRow("leave") << ApiCall([](ApiService &api) { return api.leaveGroup("g2"); })
                               << QByteArray("POST") << "/veyra/api/chat/leave-group"
                               << QStringList() << QByteArray(R"({"chat_id":"g2"})") << 200
                               << test::jsonHas({ "/ok=true" });
        // Dissolving is a DELETE on the group's own path and has no body.
        QTest::newRow("dissolve") << ApiCall([](ApiService &api) {
            return api.dissolveGroup("g1");
        }) << QByteArray("DELETE") << "/veyra/api/chat/group/g1"
                                  << QStringList() << QByteArray() << 200
                                  << test::jsonHas({ "/chat_id=\"g1\"" });
        QTest::newRow("add a member")
            << ApiCall([](ApiService &api) { return api.addGroupMember("g1", "u1005"); })
            << QByteArray("POST") << "/veyra/api/chat/add-member" << QStringList()
            << QByteArray(R"({"chat_id":"g1","user_id":"u1005"})") << 200
            << test::jsonHas({ "/ok=true" });
        QTest::newRow("remove a member: no body, the user id last")
            << ApiCall([](ApiService &api) { return api.removeGroupMember("g1", "u1004"); })
            << QByteArray("DELETE") << "/veyra/api/chat/group/g1/members/u1004" << QStringList()
            << QByteArray() << 200 << test::jsonHas({ "/ok=true" });
        // u1002 is Bob, the admin; the effect on roles is checked in
        // ownershipMovesAndDissolvingTellsEveryone.
        QTest::newRow("transfer the owner")
            << ApiCall([](ApiService &api) { return api.transferOwner("g1", "u1002"); })
            << QByteArray("POST") << "/veyra/api/chat/transfer-owner" << QStringList()
            << QByteArray(R"({"chat_id":"g1","user_id":"u1002"})") << 200
            << test::jsonHas({ "/ok=true" });
        // The body carries is_admin after the chat and user ids.
        QTest::newRow("make an administrator")
            << ApiCall([](ApiService &api) { return api.setAdmin("g1", true, "u1003"); })
            << QByteArray("POST") << "/veyra/api/chat/set-admin" << QStringList()
            << QByteArray(R"({"chat_id":"g1","user_id":"u1003","is_admin":true})") << 200
            << test::jsonHas({ "/ok=true" });
        // Only the field that is set in the designated initializer is sent; fields left unset are
        // omitted from the body. The answer still holds the group's unchanged name.
        QTest::newRow("description only")
            << ApiCall([](ApiService &api) {
                   return api.updateGroupInfo("g1", { .description = "新的简介" });
               })
            << QByteArray("POST") << "/veyra/api/chat/update-group-info" << QStringList()
            << QByteArray(R"({"chat_id":"g1","description":"新的简介"})") << 200
            << test::jsonHas({ "/description=\"新的简介\"", "/name=\"Veyra 产品组\"" });
        // All four fields are sent, including an empty announcement as "". The answer reads that
        // announcement back as null.
        QTest::newRow("every group field")
            << ApiCall([](ApiService &api) {
                   return api.updateGroupInfo("g1",
                       { .name = "产品组",
                           .announcement = "",
                           .description = "d",
                           .avatarUrl = "/uploads/g.png" });
               })
            << QByteArray("POST") << "/veyra/api/chat/update-group-info" << QStringList()
            << QByteArray(R"({"chat_id":"g1","name":"产品组","announcement":"","description":"d",)"
                          R"("avatar_url":"/uploads/g.png"})")
            << 200
            << test::jsonHas(
                   { "/name=\"产品组\"", "/announcement=null", "/avatar_url=\"/uploads/g.png\"" });
        // With only the flag given, alias and remark are left out of the body, and the answer's
        // my_alias stays null.
        QTest::newRow("member profile: only the flag")
            << ApiCall([](ApiService &api) { return api.setMemberProfile("g2", true); })
            << QByteArray("POST") << "/veyra/api/chat/member-profile" << QStringList()
            << QByteArray(R"({"chat_id":"g2","saved_to_contacts":true})") << 200
            << test::jsonHas({ "/saved_to_contacts=true", "/my_alias=null" });
        // An empty alias is sent as "" rather than dropped. The keys go out in the order alias,
        // remark, saved_to_contacts, and the answer still shows my_alias as null.
        QTest::newRow("member profile: empty alias is sent, in order")
            << ApiCall([](ApiService &api) {
                   return api.setMemberProfile(
                       "g2", false, QStringLiteral(""), QStringLiteral("爬山群"));
               })
            << QByteArray("POST") << "/veyra/api/chat/member-profile" << QStringList()
            << QByteArray(
                   R"({"chat_id":"g2","alias":"","remark":"爬山群","saved_to_contacts":false})")
            << 200 << test::jsonHas({ "/my_alias=null", "/my_remark=\"爬山群\"" });
        // A std::nullopt flag keeps saved_to_contacts out of the body, so only the alias is sent.
        QTest::newRow("member profile: no flag") << ApiCall([](ApiService &api) {
            return api.setMemberProfile("g2", std::nullopt, QStringLiteral("小雨"));
        }) << QByteArray("POST") << "/veyra/api/chat/member-profile"
                                                 << QStringList()
                                                 << QByteArray(R"({"chat_id":"g2","alias":"小雨"})")
                                                 << 200 << test::jsonHas({ "/my_alias=\"小雨\"" });
    }

    // Runs the current row through the session's client against the dev server and checks
    // everything the row expects.
    void wire() { test::checkCallRow(server(), *m_session->api); }

    // Each row gives the login id to act as, the call, the expected status and the exact error
    // text the server returns.
    void rightsAreChecked_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        // Shared text of the refusals for a plain member who tries an owner-or-admin action.
        const QString manage = QStringLiteral("只有群主或管理员可以操作");
        QTest::newRow("member renames") << QByteArray("carol") << ApiCall([](ApiService &api) {
            return api.updateGroupInfo("g1", { .name = "x" });
        }) << 403 << manage;
        QTest::newRow("member adds") << QByteArray("carol") << ApiCall([](ApiService &api) {
            return api.addGroupMember("g1", "u1005");
        }) << 403 << manage;
        QTest::newRow("member removes") << QByteArray("dave") << ApiCall([](ApiService &api) {
            return api.removeGroupMember("g1", "u1003");
        }) << 403 << manage;
        // An admin may remove members but not the owner; this refusal has its own text.
        QTest::newRow("admin removes the owner")
            << QByteArray("bob")
            << ApiCall([](ApiService &api) { return api.removeGroupMember("g1", "u1001"); }) << 403
            << QStringLiteral("没有权限移除该成员");
        QTest::newRow("admin makes admins") << QByteArray("bob") << ApiCall([](ApiService &api) {
            return api.setAdmin("g1", true, "u1003");
        }) << 403 << QStringLiteral("只有群主可以设置管理员");
        QTest::newRow("admin dissolves")
            << QByteArray("bob") << ApiCall([](ApiService &api) { return api.dissolveGroup("g1"); })
            << 403 << QStringLiteral("只有群主可以解散群聊");
        QTest::newRow("admin transfers") << QByteArray("bob") << ApiCall([](ApiService &api) {
            return api.transferOwner("g1", "u1002");
        }) << 403 << QStringLiteral("只有群主可以转让群主");
        // Erin belongs to no group in the seed, so g1 refuses her even a read.
        QTest::newRow("outsider reads members")
            << QByteArray("erin")
            << ApiCall([](ApiService &api) { return api.getGroupMembers("g1"); }) << 403
            << QStringLiteral("你不是该群成员");
        QTest::newRow("outsider sets a profile")
            << QByteArray("erin")
            << ApiCall([](ApiService &api) { return api.setMemberProfile("g1", true); }) << 403
            << QStringLiteral("你不是该群成员");
        // An owner leaving is refused with 400 rather than 403: the owner must first transfer
        // ownership or dissolve the group.
        QTest::newRow("owner leaves")
            << QByteArray("alice") << ApiCall([](ApiService &api) { return api.leaveGroup("g1"); })
            << 400 << QStringLiteral("群主需先转让群主或解散群聊");
        // An unknown group number gives 404 with a different text from the 404 for a chat id that
        // is not a group.
        QTest::newRow("unknown group number")
            << QByteArray("alice") << ApiCall([](ApiService &api) { return api.joinGroup("999"); })
            << 404 << QStringLiteral("群不存在");
        QTest::newRow("a private chat is no group")
            << QByteArray("alice")
            << ApiCall([](ApiService &api) { return api.getGroupMembers("p1"); }) << 404
            << QStringLiteral("群聊不存在");
        // A name that is only a blank counts as empty and is refused with 422.
        QTest::newRow("empty name") << QByteArray("alice") << ApiCall([](ApiService &api) {
            return api.createGroup(" ", {});
        }) << 422 << QStringLiteral("群名称不能为空");
    }

    void rightsAreChecked()
    {
        QFETCH(QByteArray, account);
        QFETCH(ApiCall, call);
        QFETCH(int, status);
        QFETCH(QString, detail);
        // Maps the row's login id to its seed account; if nothing matches, the test acts as Alice.
        const test::SeedAccount accounts[]
            = { test::kAlice, test::kBob, test::kCarol, test::kDave, test::kErin };
        test::SeedAccount user = test::kAlice;
        for (const test::SeedAccount &candidate : accounts) {
            if (account == candidate.loginId)
                user = candidate;
        }
        // The snapshot is taken as Alice because roles() needs a member, and the acting account
        // may be an outsider.
        m_session->signInAs(test::kAlice);
        const QStringList before = roles(QStringLiteral("g1"));
        m_session->signInAs(user);
        const ApiResponse response = run(call);
        QCOMPARE(response.statusCode, status);
        // A refused call carries only the status and the error text, never data.
        QVERIFY(!response.data);
        QCOMPARE(response.error, detail);
        // A refused change changes nothing.
        m_session->signInAs(test::kAlice);
        QCOMPARE(roles(QStringLiteral("g1")), before);
    }

    void membershipChangesReachTheMembers()
    {
        // Joining by number adds the user as a member and tells the group.
        m_session->signInAs(test::kErin);
        // Erin is u1005, so her join shows up among g1's roles as u1005:member.
        const ApiResponse joined = run([](ApiService &api) { return api.joinGroup("100001"); });
        test::expectJson(*joined.data, { "/chat_id=\"g1\"", "/already_member=false" });
        QVERIFY(roles(QStringLiteral("g1")).contains(QStringLiteral("u1005:member")));
        // u1003 (Carol) receives a group_info_updated frame that carries the group's name.
        test::expectJson(server().pushedFrames(QStringLiteral("u1003")).last(),
            { "/type=\"group_info_updated\"", "/chat_id=\"g1\"", "/name=\"Veyra 产品组\"" });

        // The owner removes her again: she is told the chat is gone and can no longer read it.
        m_session->signInAs(test::kAlice);
        // The answer is not checked here; the effect shows in the frame pushed to u1005 and in her
        // refused read below.
        run([](ApiService &api) { return api.removeGroupMember("g1", "u1005"); });
        test::expectJson(server().pushedFrames(QStringLiteral("u1005")).last(),
            { "/type=\"chat_removed\"", "/chat_id=\"g1\"" });
        m_session->signInAs(test::kErin);
        // After removal, even reading the chat history is refused with 403.
        QCOMPARE(run([](ApiService &api) { return api.getHistory("g1", 50); }).statusCode, 403);
    }

    // Runs as Alice, the owner of g1.
    void infoChangesArePushedWithTheChangedKeysOnly()
    {
        run([](ApiService &api) {
            return api.updateGroupInfo("g1", { .announcement = "明天放假" });
        });
        const Json frame = server().pushedFrames(QStringLiteral("u1002")).last();
        // The exact byte comparison fixes both the key order and the key set: besides type and
        // chat id, the frame has the name and the changed announcement, and no other group field.
        QCOMPARE(json::dump(frame),
            QByteArray(R"({"type":"group_info_updated","chat_id":"g1","name":"Veyra 产品组",)"
                       R"("announcement":"明天放假"})"));
        const ApiResponse info = run([](ApiService &api) { return api.getChatInfo("g1"); });
        test::expectJson(*info.data, { "/announcement=\"明天放假\"" });
    }

    // Runs as Alice; after the transfer she can no longer dissolve g1.
    void ownershipMovesAndDissolvingTellsEveryone()
    {
        run([](ApiService &api) { return api.transferOwner("g1", "u1002"); });
        // The order is owner first, so Bob (u1002) now leads and Alice is listed as a plain member
        // in second place.
        QCOMPARE(roles(QStringLiteral("g1")),
            QStringList({ "u1002:owner", "u1001:member", "u1003:member", "u1004:member" }));
        QCOMPARE(run([](ApiService &api) { return api.dissolveGroup("g1"); }).statusCode, 403);

        m_session->signInAs(test::kBob);
        QCOMPARE(run([](ApiService &api) { return api.dissolveGroup("g1"); }).statusCode, 200);
        // Every remaining member receives a chat_removed frame for g1 as their latest frame.
        for (const char *member : { "u1001", "u1003", "u1004" }) {
            test::expectJson(server().pushedFrames(QString::fromLatin1(member)).last(),
                { "/type=\"chat_removed\"", "/chat_id=\"g1\"" });
        }
        // Once dissolved, the chat no longer exists, so the call answers 404 rather than 403.
        QCOMPARE(run([](ApiService &api) { return api.getChatInfo("g1"); }).statusCode, 404);
    }

    void createdGroupListsItsMembersAndGetsANumber()
    {
        // u1003 is given twice; the created group still lists that member only once, with the
        // creator as owner.
        const ApiResponse created = run([](ApiService &api) {
            return api.createGroup("读书会", { "u1003", "u1003" });
        });
        const QString chatId = json::toQString(created.data->at("chat_id"));
        QCOMPARE(roles(chatId), QStringList({ "u1001:owner", "u1003:member" }));
        // The new group gets a non-empty number, and Bob, who was not added, can join with it as a
        // new member.
        const QString groupNo = json::toQString(created.data->at("group_no"));
        QVERIFY(!groupNo.isEmpty());
        m_session->signInAs(test::kBob);
        const ApiResponse joined
            = run([groupNo](ApiService &api) { return api.joinGroup(groupNo); });
        test::expectJson(*joined.data, { "/chat_id=\"" + chatId + "\"", "/already_member=false" });
    }

    void wrongTypedMembersFailToDecode()
    {
        // The next answer is replaced with a member whose role is a number. The call itself still
        // succeeds because the rows stay raw JSON; decoding the row is what fails, and
        // decodeErrorKey reports the offending key.
        server().answerNext(1, 200, R"([{"user_id":"u1","role":1}])");
        const ApiResponse response = run([](ApiService &api) { return api.getGroupMembers("g1"); });
        QCOMPARE(test::decodeErrorKey([&] { GroupMemberModel::fromJson(response.data->at(0)); }),
            QStringLiteral("role"));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestApiGroups)
#include "tst_api_groups.moc"
