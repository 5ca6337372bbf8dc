// What the profile, private chat, group card and new friends pages derive from server answers
// and their arguments, without a page.

#include "screens/profile/group_profile_screen.h"
#include "screens/profile/new_friends_screen.h"
#include "screens/profile/private_info_screen.h"
#include "screens/profile/profile_rules.h"
#include "screens/profile/user_profile_screen.h"
#include "support/metatypes.h"
#include "support/suite.h"
#include "widgets/avatar.h"
#include "widgets/list/list_row.h"

#include <QTest>

using namespace veyra;

using OptText = std::optional<QString>;
// Registers Actions as a metatype so it can be a QTest column; QTEST then compares fetched and
// expected values with ==.
Q_DECLARE_METATYPE(UserProfileScreen::Actions)

namespace {

// "none" stands for no answer at all.
std::optional<Json> answer(const char *text)
{
    // Compared byte for byte, so only the exact sentinel means no answer; any other text,
    // including invalid JSON, goes to the parser.
    if (QByteArray(text) == "none")
        return std::nullopt;
    return json::parse(QByteArray(text));
}

} // namespace

// Data-driven QtTest suite: each _data slot fills a table, and the slot of the same name runs once
// per row, fetching columns by name.
class ProfilePageRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows separate values the helpers treat as absent (missing key, null, wrong type), which fall
    // back, from values present but empty, which the expected columns show are kept.
    void profileTextsFallBackOnlyOnAbsentValues_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<OptText>("nicknameArgument");
        QTest::addColumn<OptText>("avatarArgument");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("title");
        QTest::addColumn<OptText>("avatar");
        // Default-constructed optional, used where the opener passed nothing or where no avatar is
        // expected.
        const OptText none;
        QTest::newRow("remark names the user")
            << QByteArray(R"({"nickname":"Eli","remark":"老同学","login_id":"eli"})") << none
            << none << "老同学"
            << "Eli"
            << "老同学" << none;
        QTest::newRow("empty remark gives the nickname")
            << QByteArray(R"({"nickname":"Eli","remark":"","login_id":"eli"})") << none << none
            << ""
            << "Eli"
            << "Eli" << none;
        // A number in the remark field gives an empty remark and the nickname as title, exactly as
        // an empty string would.
        QTest::newRow("remark of another type counts as none")
            << QByteArray(R"({"nickname":"Eli","remark":7})") << none << none << ""
            << "Eli"
            << "Eli" << none;
        // With the nickname key missing, the opener's nickname argument fills both nickname and
        // title before the login id is considered.
        QTest::newRow("no nickname: the opener's")
            << QByteArray(R"({"login_id":"eli"})") << OptText("搜索里的名字") << none << ""
            << "搜索里的名字"
            << "搜索里的名字" << none;
        QTest::newRow("null nickname: the opener's")
            << QByteArray(R"({"nickname":null,"login_id":"eli"})") << OptText("Eli W") << none << ""
            << "Eli W"
            << "Eli W" << none;
        // The login id is the last resort, reached only when neither the profile nor the opener
        // gives a nickname.
        QTest::newRow("no nickname anywhere: the login id")
            << QByteArray(R"({"login_id":"eli"})") << none << none << ""
            << "eli"
            << "eli" << none;
        // An empty nickname is present, so neither the opener's name nor the login id replaces it,
        // and the title stays empty too.
        QTest::newRow("empty nickname stays empty")
            << QByteArray(R"({"nickname":"","login_id":"eli"})") << OptText("Eli W") << none << ""
            << ""
            << "" << none;
        // The sentinel gives no loaded profile at all, so every text comes from the arguments and
        // the remark is empty.
        QTest::newRow("before a load: the arguments")
            << QByteArray("none") << OptText("Eli") << OptText("/media/eli.jpg") << ""
            << "Eli"
            << "Eli" << OptText("/media/eli.jpg");
        // An empty avatar_url counts as the profile's own value and hides the opener's path.
        QTest::newRow("own avatar wins, even empty")
            << QByteArray(R"({"avatar_url":""})") << none << OptText("/media/eli.jpg") << ""
            << ""
            << "" << OptText("");
        // A null avatar_url is absent, so the opener's path is used.
        QTest::newRow("no avatar: the opener's")
            << QByteArray(R"({"avatar_url":null})") << none << OptText("/media/eli.jpg") << ""
            << ""
            << "" << OptText("/media/eli.jpg");
    }
    // All four helpers get the same parsed answer; the remark depends on the profile alone, while
    // nickname, title and avatar may fall back on the opener's arguments.
    void profileTextsFallBackOnlyOnAbsentValues()
    {
        QFETCH(QByteArray, profile);
        QFETCH(OptText, nicknameArgument);
        QFETCH(OptText, avatarArgument);
        const std::optional<Json> loaded = answer(profile.constData());
        QTEST(profileRemark(loaded), "remark");
        QTEST(profileNickname(loaded, nicknameArgument), "nickname");
        QTEST(profileTitle(loaded, nicknameArgument), "title");
        QTEST(profileAvatar(loaded, avatarArgument), "avatar");
    }

    // An empty nickname with no argument yields an empty title, and letterFor maps an empty name
    // to a question mark.
    void emptyTitleGivesAQuestionMark()
    {
        QCOMPARE(
            Avatar::letterFor(profileTitle(answer(R"({"nickname":""})"), {})), QStringLiteral("?"));
    }

    // greetingOf prefers the nickname over the login id and, with no user at all, uses a fixed
    // word in place of a name.
    void greetingNamesTheSignedInUser()
    {
        UserModel user;
        user.loginId = QStringLiteral("dora");
        // Here no nickname is set, so the login id fills the greeting.
        QCOMPARE(UserProfileScreen::greetingOf(user), QStringLiteral("我是dora"));
        user.nickname = QStringLiteral("朵拉");
        QCOMPARE(UserProfileScreen::greetingOf(user), QStringLiteral("我是朵拉"));
        QCOMPARE(UserProfileScreen::greetingOf(std::nullopt), QStringLiteral("我是我"));
    }

    // Actions is built in aggregate order; the rows show that busy clears the last two fields,
    // that only a stranger with no pending request gets the fourth field, and that the label text
    // follows the relation.
    void actionButtonsFollowTheRelation_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<UserProfileScreen::Actions>("expected");
        using Actions = UserProfileScreen::Actions;
        QTest::newRow("stranger") << QByteArray(R"({"is_friend":false})") << false
                                  << Actions { true, false, "加为好友", true, true };
        // An empty object reads as a stranger; busy turns off both trailing fields while the label
        // stays.
        QTest::newRow("stranger while a request is sent")
            << QByteArray(R"({})") << true << Actions { true, false, "加为好友", false, false };
        QTest::newRow("pending") << QByteArray(R"({"request_pending":true})") << false
                                 << Actions { true, false, "已发送申请", false, true };
        // is_friend outweighs request_pending: the label is empty, the second field true and the
        // fourth false.
        QTest::newRow("friend") << QByteArray(R"({"is_friend":true,"request_pending":true})")
                                << false << Actions { true, true, "", false, true };
        QTest::newRow("friend while busy") << QByteArray(R"({"is_friend":true})") << true
                                           << Actions { true, true, "", false, false };
        // Own profile gives a default-constructed Actions whatever is_friend says.
        QTest::newRow("self") << QByteArray(R"({"is_self":true,"is_friend":true})") << false
                              << Actions {};
        // is_blocked has no effect on the buttons: the result equals the plain stranger row.
        QTest::newRow("blocked stranger") << QByteArray(R"({"is_blocked":true})") << false
                                          << Actions { true, false, "加为好友", true, true };
        // Only the literal true sets a flag.
        QTest::newRow("flags of other types")
            << QByteArray(R"({"is_self":"true","is_friend":1,"request_pending":"yes"})") << false
            << Actions { true, false, "加为好友", true, true };
    }
    void actionButtonsFollowTheRelation()
    {
        QFETCH(QByteArray, profile);
        QFETCH(bool, busy);
        // The answer is dereferenced without a check, so every row of this table must hold JSON,
        // never the sentinel.
        QTEST(UserProfileScreen::actionsOf(*answer(profile.constData()), busy), "expected");
    }

    // The chat id must be exactly two colon-separated parts with one equal to the signed-in id;
    // the other, if non-empty, is the peer.
    void peerIsTheOtherHalfOnlyWhenOneHalfIsTheUser_data()
    {
        QTest::addColumn<OptText>("argument");
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<OptText>("self");
        QTest::addColumn<OptText>("peer");
        const OptText none;
        const OptText me("u1");
        QTest::newRow("self first") << none << "u1:u2" << me << OptText("u2");
        QTest::newRow("self second") << none << "u2:u1" << me << OptText("u2");
        QTest::newRow("neither half is the user") << none << "u3:u2" << me << none;
        // Ids that do not split into exactly two parts give no peer, whether there are fewer or
        // more colons.
        QTest::newRow("no colon") << none << "p12" << me << none;
        QTest::newRow("three parts") << none << "u1:u2:u3" << me << none;
        // The user's half matches, but an empty other half is not accepted as a peer.
        QTest::newRow("empty other half") << none << "u1:" << me << none;
        QTest::newRow("nobody signed in") << none << "u1:u2" << none << none;
        // A non-empty argument is returned without looking at the chat id or the signed-in user.
        QTest::newRow("argument wins") << OptText("u9") << "u1:u2" << me << OptText("u9");
        // An empty argument counts as absent, so the peer is taken from the chat id.
        QTest::newRow("empty argument") << OptText("") << "u1:u2" << me << OptText("u2");
    }
    void peerIsTheOtherHalfOnlyWhenOneHalfIsTheUser()
    {
        QFETCH(OptText, argument);
        QFETCH(QString, chatId);
        QFETCH(OptText, self);
        QTEST(privateChatPeerId(argument, chatId, self), "peer");
    }

    // The partner comes first, chosen ids follow in their given order, and repeats as well as the
    // partner itself are dropped.
    void groupMembersArePartnerFirstThenChosenOnce()
    {
        QCOMPARE(PrivateInfoScreen::groupMemberIds(
                     QStringLiteral("u2"), { QStringLiteral("u4"), QStringLiteral("u3") }),
            QStringList({ "u2", "u4", "u3" }));
        // Example: partner u2 with chosen u3, u2, u3 gives u2, u3.
        QCOMPARE(PrivateInfoScreen::groupMemberIds(QStringLiteral("u2"),
                     { QStringLiteral("u3"), QStringLiteral("u2"), QStringLiteral("u3") }),
            QStringList({ "u2", "u3" }));
        QCOMPARE(PrivateInfoScreen::groupMemberIds(QStringLiteral("u2"), { QStringLiteral("u2") }),
            QStringList({ "u2" }));
    }

    // Known presets map to display names, an unknown stored value is shown as is, and nothing
    // stored gives the follow-global label.
    void backgroundRowNamesTheStoredChoice_data()
    {
        QTest::addColumn<OptText>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing stored") << OptText() << "跟随全局";
        QTest::newRow("default preset") << OptText("default") << "默认宣纸";
        QTest::newRow("dark ink") << OptText("dark_ink") << "夜墨";
        QTest::newRow("unknown value") << OptText("sepia") << "sepia";
    }
    void backgroundRowNamesTheStoredChoice()
    {
        QFETCH(OptText, stored);
        QTEST(PrivateInfoScreen::backgroundLabel(stored), "shown");
        // The key is the chat id behind a fixed settings prefix; it is checked in every row though
        // it does not depend on the row.
        QCOMPARE(PrivateInfoScreen::backgroundKey(QStringLiteral("u1:u2")),
            QStringLiteral("settings_chat_background:u1:u2"));
    }

    // Unlike the profile texts, the card treats empty name and avatar as absent and falls back on
    // the conversation row; a missing role means member, and owner or admin can manage.
    void groupCardFallsBackOnTheConversationRow_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("canManage");
        QTest::newRow("no answer") << QByteArray("none") << "行里的名字"
                                   << "/media/row.jpg"
                                   << "member" << false;
        QTest::newRow("owner with its own values")
            << QByteArray(R"({"name":"产品组","avatar_url":"/media/g.jpg","my_role":"owner"})")
            << "产品组"
            << "/media/g.jpg"
            << "owner" << true;
        // Empty strings bring back the row's name and avatar, while admin still grants management.
        QTest::newRow("empty values keep the row's")
            << QByteArray(R"({"name":"","avatar_url":"","my_role":"admin"})") << "行里的名字"
            << "/media/row.jpg"
            << "admin" << true;
        // Without my_role the role is member and management is denied; the missing avatar falls
        // back on the row.
        QTest::newRow("no role is a member") << QByteArray(R"({"name":"产品组"})") << "产品组"
                                             << "/media/row.jpg"
                                             << "member" << false;
    }
    void groupCardFallsBackOnTheConversationRow()
    {
        QFETCH(QByteArray, info);
        const std::optional<Json> loaded = answer(info.constData());
        QTEST(groupCardName(loaded, QStringLiteral("行里的名字")), "name");
        QTEST(groupCardAvatar(loaded, QStringLiteral("/media/row.jpg")), "avatar");
        QTEST(groupCardRole(loaded), "role");
        QTEST(groupCardCanManage(loaded), "canManage");
    }

    // Rows check the request title, the avatar letter and the subtitle, with the login id for a
    // missing nickname and a default subtitle for a missing or empty message.
    void requestRowsNameTheRequester_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("nickname and message") << QByteArray(
            R"({"id":"r1","requester":{"id":"u2","login_id":"eli","nickname":"eli w"},"message":"我是Eli"})")
                                              << "eli w"
                                              << "E"
                                              << "我是Eli";
        // No nickname key: the login id names the row, and letterFor upper-cases its first
        // character, giving E.
        QTest::newRow("no nickname: login id")
            << QByteArray(R"({"id":"r2","requester":{"id":"u2","login_id":"eli"}})") << "eli"
            << "E"
            << "请求加为好友";
        // Empty login id and nickname leave the title empty and the letter a question mark; an
        // empty message gets the default subtitle.
        QTest::newRow("empty name and message") << QByteArray(
            R"({"id":"r3","requester":{"id":"u2","login_id":"","nickname":""},"message":""})")
                                                << ""
                                                << "?"
                                                << "请求加为好友";
    }
    void requestRowsNameTheRequester()
    {
        QFETCH(QByteArray, request);
        // The request is parsed, turned into a PendingFriendModel, then into a row; the parse
        // result is dereferenced unchecked, so each row must be valid JSON.
        const ListRow row
            = NewFriendsScreen::rowOf(PendingFriendModel::fromJson(*json::parse(request)));
        QTEST(row.title, "title");
        QTEST(Avatar::letterFor(row.avatarName), "letter");
        QTEST(row.subtitle, "subtitle");
        // Every request row carries exactly two actions regardless of its content.
        QCOMPARE(row.actions.size(), 2);
    }
};

VEYRA_TEST_MAIN(ProfilePageRulesTest)
#include "tst_profile_page_rules.moc"
