/*
 * Checks that the account-related records decode from JSON with the expected defaults, keep the
 * fields the app reads, and reject values of the wrong JSON type. Most slots build a record from
 * an inline document through test::doc and compare its fields. The user round trip also compares
 * the exact bytes that toJson writes. The last pair of slots is data-driven: each row carries a
 * type-erased decoder, a document and the key the failure must name. decodingErrors then runs that
 * decoder under test::decodeErrorKey.
 */
#include "models/contact_model.h"
#include "models/friend_model.h"
#include "models/group_info_model.h"
#include "models/group_member_model.h"
#include "models/pending_friend_model.h"
#include "models/user_model.h"
#include "support/decode_error.h"
#include "support/suite.h"

#include <QTest>

#include <functional>

using namespace veyra;
using test::doc;

using Decoder = std::function<void(const Json &)>;
// Registering the std::function type lets QTest::addColumn and QFETCH carry one decoder per row.
Q_DECLARE_METATYPE(Decoder)

namespace {

// The lambda captures nothing and discards the decoded record, so only whether fromJson throws,
// and on which key, reaches the test.
template<typename Record> Decoder decoderOf()
{
    return [](const Json &object) { Record::fromJson(object); };
}

} // namespace

class TestAccountModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void userDefaults()
    {
        // An empty object exercises every default: text ids decode as empty strings, optional
        // fields as absent, role as "user", and both notification switches as on.
        const UserModel u = UserModel::fromJson(Json::object());
        QCOMPARE(u.id, QString());
        QCOMPARE(u.loginId, QString());
        QVERIFY(!u.nickname && !u.avatarUrl && !u.createdAt);
        QCOMPARE(u.role, QStringLiteral("user"));
        QVERIFY(!u.isSuperAdmin());
        QVERIFY(!u.isDisabled);
        QVERIFY(u.notifyPrivate && u.notifyGroup);
        // A JSON null for a switch is read like a missing key and keeps the default of on, whereas
        // the numeric 0 in decodingErrors is rejected.
        QVERIFY(UserModel::fromJson(doc(R"({"notify_group":null})")).notifyGroup);
    }

    void userRoundTripLeavesOutTheSwitches()
    {
        const Json stored = doc(R"({"id":"u1","login_id":"wang","nickname":"小王",
            "avatar_url":"/a.png","role":"superadmin","is_disabled":true,
            "created_at":"2026-01-01T00:00:00Z","notify_private":false,"notify_group":false})");
        const UserModel u = UserModel::fromJson(stored);
        QVERIFY(u.isSuperAdmin());
        QVERIFY(!u.notifyPrivate && !u.notifyGroup);
        // toJson writes no notify_private or notify_group key even though fromJson read both as
        // false, so these switches do not survive a round trip; the byte comparison also pins the
        // key order shown.
        QCOMPARE(json::dump(u.toJson()),
            QByteArray(R"({"id":"u1","login_id":"wang","nickname":"小王","avatar_url":"/a.png",)"
                       R"("role":"superadmin","is_disabled":true,)"
                       R"("created_at":"2026-01-01T00:00:00Z"})"));
        // Missing fields are still written back in full: loginId as an empty string, the optional
        // texts and created_at as null, and role and is_disabled as their defaults.
        QCOMPARE(json::dump(UserModel::fromJson(doc(R"({"id":"u2"})")).toJson()),
            QByteArray(R"({"id":"u2","login_id":"","nickname":null,"avatar_url":null,)"
                       R"("role":"user","is_disabled":false,"created_at":null})"));
    }

    void friendAndMemberDecode()
    {
        const FriendModel f = FriendModel::fromJson(doc(R"({"id":"u2","login_id":"li",
            "nickname":"小李","avatar_url":"/b.png","friend_id":"f1",
            "created_at":"2026-01-02T00:00:00Z","group_name":"同事","remark":"李工",
            "tags":["a","b"],"is_starred":true})"));
        QCOMPARE(f.friendId, QStringLiteral("f1"));
        QCOMPARE(*f.groupName, QStringLiteral("同事"));
        QCOMPARE(*f.remark, QStringLiteral("李工"));
        QCOMPARE(f.tags, QStringList({ "a", "b" }));
        QVERIFY(f.isStarred);
        // Missing tags decode as an empty list rather than failing.
        QVERIFY(FriendModel::fromJson(Json::object()).tags.isEmpty());

        const GroupMemberModel member = GroupMemberModel::fromJson(Json::object());
        // With no keys the role defaults to "member", for which isOwner is false; the next record
        // sets "owner" and isOwner turns true.
        QCOMPARE(member.role, QStringLiteral("member"));
        QVERIFY(!member.isOwner());
        const GroupMemberModel owner = GroupMemberModel::fromJson(
            doc(R"({"user_id":"u1","role":"owner","nickname":"n","login_id":"l","alias":"a"})"));
        QVERIFY(owner.isOwner());
        QCOMPARE(owner.userId, QStringLiteral("u1"));
        QCOMPARE(*owner.alias, QStringLiteral("a"));
    }

    void pendingFriendWithoutRequester()
    {
        const PendingFriendModel p = PendingFriendModel::fromJson(doc(R"({"id":"r1",
            "message":"我是小王"})"));
        QCOMPARE(p.id, QStringLiteral("r1"));
        // Without a requester object the nested record is still built from defaults, so its ids
        // read as empty strings and its nickname as absent.
        QCOMPARE(p.requester.id, QString());
        QCOMPARE(p.requester.loginId, QString());
        QVERIFY(!p.requester.nickname);
        QCOMPARE(*p.message, QStringLiteral("我是小王"));
        const PendingFriendModel q = PendingFriendModel::fromJson(
            doc(R"({"requester":{"id":"u3","login_id":"zhao","nickname":"老赵"}})"));
        QCOMPARE(*q.requester.nickname, QStringLiteral("老赵"));
    }

    void groupInfoKeepsWhatTheMemberSees()
    {
        const GroupInfoModel g = GroupInfoModel::fromJson(doc(R"({"chat_id":"g1","type":"group",
            "name":"项目组","announcement":"周会","description":"d","avatar_url":"/g.png",
            "member_count":12,"my_role":"admin","created_at":"2026-01-01T00:00:00Z",
            "my_alias":"组长","my_remark":"r","saved_to_contacts":true})"));
        QCOMPARE(*g.name, QStringLiteral("项目组"));
        QCOMPARE(*g.announcement, QStringLiteral("周会"));
        QCOMPARE(g.myRole, QStringLiteral("admin"));
        QCOMPARE(*g.myAlias, QStringLiteral("组长"));
        QVERIFY(g.savedToContacts);
        // An empty object gives myRole "member", no name and savedToContacts false.
        const GroupInfoModel empty = GroupInfoModel::fromJson(Json::object());
        QCOMPARE(empty.myRole, QStringLiteral("member"));
        QVERIFY(!empty.name && !empty.savedToContacts);
    }

    void decodingErrors_data()
    {
        QTest::addColumn<Decoder>("decode");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("key");
        // Each row names the key the thrown decode error must carry; for tags the error names the
        // list key even when only one element has the wrong type.
        QTest::newRow("user: numeric switch")
            << decoderOf<UserModel>() << QByteArray(R"({"notify_group":0})") << "notify_group";
        QTest::newRow("user: numeric id")
            << decoderOf<UserModel>() << QByteArray(R"({"id":1})") << "id";
        QTest::newRow("contact: numeric nickname")
            << decoderOf<ContactModel>() << QByteArray(R"({"nickname":1})") << "nickname";
        QTest::newRow("friend: numeric tag")
            << decoderOf<FriendModel>() << QByteArray(R"({"tags":["a",1]})") << "tags";
        QTest::newRow("friend: text tags")
            << decoderOf<FriendModel>() << QByteArray(R"({"tags":"a"})") << "tags";
        QTest::newRow("friend: text star")
            << decoderOf<FriendModel>() << QByteArray(R"({"is_starred":"yes"})") << "is_starred";
        QTest::newRow("request: text requester")
            << decoderOf<PendingFriendModel>() << QByteArray(R"({"requester":"u1"})")
            << "requester";
        // A bad field inside the nested requester reports the inner key "id", not "requester".
        QTest::newRow("request: bad requester field")
            << decoderOf<PendingFriendModel>() << QByteArray(R"({"requester":{"id":3}})") << "id";
        // Rows marked "not kept" still expect a type error, on fields whose values no other slot
        // here reads back.
        QTest::newRow("request: numeric time, not kept")
            << decoderOf<PendingFriendModel>() << QByteArray(R"({"created_at":1})") << "created_at";
        QTest::newRow("group: text member count, not kept")
            << decoderOf<GroupInfoModel>() << QByteArray(R"({"member_count":"12"})")
            << "member_count";
        QTest::newRow("group: numeric chat id, not kept")
            << decoderOf<GroupInfoModel>() << QByteArray(R"({"chat_id":5})") << "chat_id";
        QTest::newRow("group: numeric avatar, not kept")
            << decoderOf<GroupInfoModel>() << QByteArray(R"({"avatar_url":5})") << "avatar_url";
        QTest::newRow("group: text saved flag")
            << decoderOf<GroupInfoModel>() << QByteArray(R"({"saved_to_contacts":"1"})")
            << "saved_to_contacts";
        QTest::newRow("member: numeric alias")
            << decoderOf<GroupMemberModel>() << QByteArray(R"({"alias":0})") << "alias";
    }

    void decodingErrors()
    {
        QFETCH(Decoder, decode);
        QFETCH(QByteArray, document);
        QFETCH(QString, key);
        const Json object = doc(document);
        // decodeErrorKey runs the lambda and yields the key named by the error it throws, which
        // must match the row's key.
        QCOMPARE(test::decodeErrorKey([&] { decode(object); }), key);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestAccountModels)
#include "tst_account_models.moc"
