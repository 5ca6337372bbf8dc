/*
 * Tests the contacts screen's pure rules without widgets. These cover: the initial a name is filed
 * under, the choice of display name, grouping friends into lettered sections with a rail, and the
 * rail's hit rule. They also cover tag splitting and joining, picking a user id out of search
 * results, counting characters as shown, choosing a phone or login-id lookup, and the refusal,
 * message and greeting of a friend request. Each rule is a free function fed table rows.
 * friendNamed derives every id from the nickname, and shape flattens grouped rows into one string
 * so a whole grouping compares at once.
 */
#include "l10n.h"
#include "screens/contacts/contact_rows.h"
#include "screens/contacts/contacts_tab.h"
#include "screens/contacts/pinyin_initial.h"
#include "support/suite.h"
#include "utils/text_cut.h"

#include <QTest>

using namespace veyra;
using namespace Qt::StringLiterals;

namespace {

// Every id derives from the nickname, so "bob" has user id "u-bob", friendship id "f-bob" and
// login id "login-bob". The refusal rows rely on this.
FriendModel friendNamed(const QString &nickname, bool starred = false)
{
    FriendModel f;
    f.id = QStringLiteral("u-") + nickname;
    f.friendId = QStringLiteral("f-") + nickname;
    f.loginId = QStringLiteral("login-") + nickname;
    f.nickname = nickname;
    f.isStarred = starred;
    return f;
}

// "A: alice | B: Bob" — each section's label, then its friends' display names.
QString shape(const QList<ContactRow> &rows)
{
    QStringList sections;
    for (const ContactRow &row : rows) {
        if (row.isHeader)
            sections.append(row.label + QStringLiteral(":"));
        else
            sections.last() += QLatin1Char(' ') + friendDisplayName(row.friendModel);
    }
    return sections.join(QStringLiteral(" | "));
}

// Groups the rows with the real initial rule, pinyinInitialOf, so the ordering cases run through
// the same initials as the app.
QList<ContactRow> grouped(const QList<FriendModel> &friends)
{
    return buildGroupedRows(friends, pinyinInitialOf);
}

} // namespace

class ContactRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only the first character decides: ASCII letters are uppercased, and a Chinese character
    // gives its pinyin initial (so "a张" is A). A digit, an accented Latin letter, an emoji, an
    // empty name or a leading blank all file under "#".
    void initialOfName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("Chinese") << u"张三"_s << u"Z"_s;
        QTest::newRow("read lv") << u"吕"_s << u"L"_s;
        QTest::newRow("toned first vowel") << u"安娜"_s << u"A"_s;
        QTest::newRow("Latin lower") << u"alice"_s << u"A"_s;
        QTest::newRow("Latin upper") << u"Bob"_s << u"B"_s;
        QTest::newRow("Chinese after Latin") << u"a张"_s << u"A"_s;
        QTest::newRow("digit first") << u"3号"_s << u"#"_s;
        QTest::newRow("accented Latin") << u"Émile"_s << u"#"_s;
        QTest::newRow("emoji") << u"😀abc"_s << u"#"_s;
        QTest::newRow("empty") << QString() << u"#"_s;
        QTest::newRow("blank first") << u" alice"_s << u"#"_s;
    }
    void initialOfName()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(pinyinInitialOf(name), initial);
    }

    // remark, nickname and login id are tried in that order. remark and nickname are optional, so
    // reset() removes them, while an empty QString still counts as set.
    void displayNamePrefersRemarkThenNicknameThenLoginId()
    {
        FriendModel f = friendNamed(u"nick"_s);
        QCOMPARE(friendDisplayName(f), u"nick"_s);
        f.remark = u"备注"_s;
        QCOMPARE(friendDisplayName(f), u"备注"_s);
        // An empty remark is still a remark.
        f.remark = QString();
        QCOMPARE(friendDisplayName(f), QString());
        f.remark.reset();
        f.nickname.reset();
        QCOMPARE(friendDisplayName(f), u"login-nick"_s);
    }

    // Letter sections come first in letter order, and "#" comes last. Starred friends appear only
    // in the starred section at the top, which adds no rail letter, so a list of only starred
    // friends has no rail. A prefix sorts before the longer name.
    void groupsAndOrder_data()
    {
        QTest::addColumn<QList<FriendModel>>("friends");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QStringList>("rail");
        QTest::newRow("letters then #") << QList<FriendModel> { friendNamed(u"Bob"_s),
            friendNamed(u"alice"_s), friendNamed(u"张三"_s), friendNamed(u"3号"_s) }
                                        << u"A: alice | B: Bob | Z: 张三 | #: 3号"_s
                                        << QStringList { u"A"_s, u"B"_s, u"Z"_s, u"#"_s };
        // Latin code units come before Chinese ones, Chinese names go by code unit rather than
        // by pinyin (周 before 张), and letter case does not count.
        QTest::newRow("inside a group") << QList<FriendModel> { friendNamed(u"张三"_s),
            friendNamed(u"Zoe"_s), friendNamed(u"zack"_s), friendNamed(u"周"_s) }
                                        << u"Z: zack Zoe 周 张三"_s << QStringList { u"Z"_s };
        QTest::newRow("a prefix first")
            << QList<FriendModel> { friendNamed(u"anna"_s), friendNamed(u"ann"_s) }
            << u"A: ann anna"_s << QStringList { u"A"_s };
        QTest::newRow("starred first and only there") << QList<FriendModel> {
            friendNamed(u"bob"_s), friendNamed(u"Carl"_s, true), friendNamed(u"amy"_s, true)
        } << u"★ 星标朋友: amy Carl | B: bob"_s << QStringList { u"B"_s };
        QTest::newRow("only starred: no rail")
            << QList<FriendModel> { friendNamed(u"Carl"_s, true) } << u"★ 星标朋友: Carl"_s
            << QStringList();
        QTest::newRow("none") << QList<FriendModel>() << QString() << QStringList();
    }
    void groupsAndOrder()
    {
        QFETCH(QList<FriendModel>, friends);
        QFETCH(QString, shape);
        QFETCH(QStringList, rail);
        const QList<ContactRow> rows = grouped(friends);
        QCOMPARE(::shape(rows), shape);
        QCOMPARE(railLetters(rows), rail);
        // The rail's letter sits on the first friend of its section.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!rows[i].railLetter.isEmpty()) {
                QVERIFY(i > 0 && rows[i - 1].isHeader);
                QCOMPARE(rows[i - 1].label, rows[i].railLetter);
            }
        }
        QStringList keys;
        for (const ContactRow &row : rows)
            keys.append(row.key);
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());
    }

    // An empty remark gives an empty display name, which files under "#". The section reads "#: "
    // because shape adds the separator space before the empty name.
    void emptyRemarkFilesUnderHash()
    {
        FriendModel f = friendNamed(u"alice"_s);
        f.remark = QString();
        QCOMPARE(shape(grouped({ f })), u"#: "_s);
    }

    // With two letters, the first cell spans dy 8 up to 24, so 24.0 already picks index 1. Points
    // above the first cell or negative clamp to 0, and points far below clamp to the last index.
    void railPickRule_data()
    {
        QTest::addColumn<double>("dy");
        QTest::addColumn<int>("index");
        QTest::newRow("above the first cell") << 2.0 << 0;
        QTest::newRow("top of the first cell") << 8.0 << 0;
        QTest::newRow("end of the first cell") << 23.9 << 0;
        QTest::newRow("second cell") << 24.0 << 1;
        QTest::newRow("far below") << 400.0 << 1;
        QTest::newRow("negative") << -30.0 << 0;
    }
    void railPickRule()
    {
        QFETCH(double, dy);
        QFETCH(int, index);
        QCOMPARE(railPick(2, dy), index);
    }

    // The ASCII comma, the full-width comma and the enumeration comma all separate tags. Blanks
    // around a tag are trimmed and empty pieces are dropped, but blanks inside a tag stay.
    void tagSplit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("mixed separators")
            << u"a, b，c、、d"_s << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s };
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("only separators") << u" ,、 ，"_s << QStringList();
        QTest::newRow("inner blanks stay") << u" 老 同学 "_s << QStringList { u"老 同学"_s };
    }
    void tagSplit()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, tags);
        QCOMPARE(splitTags(typed), tags);
        // What the dialog shows splits back into the same tags.
        QCOMPARE(splitTags(joinTags(tags)), tags);
    }

    // A result matches only on an exact, case-sensitive id or login_id, so "alice" picks u8 even
    // though "alice2" comes first. Entries that are not objects, or whose id is empty or not a
    // string, are skipped. A top level that is not an array gives no id.
    void resolveUserId_data()
    {
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("userId"); // empty: none
        const QString two
            = uR"([{"id":"u7","login_id":"alice2"},{"id":"u8","login_id":"alice"}])"_s;
        QTest::newRow("by login id") << two << u"alice"_s << u"u8"_s;
        QTest::newRow("by id") << two << u"u7"_s << u"u7"_s;
        QTest::newRow("contains only") << two << u"ali"_s << QString();
        QTest::newRow("case counts") << two << u"Alice"_s << QString();
        QTest::newRow("non-objects skipped")
            << uR"([3,"alice",null,{"id":"u9","login_id":"alice"}])"_s << u"alice"_s << u"u9"_s;
        QTest::newRow("empty id skipped")
            << uR"([{"id":"","login_id":"bob"},{"id":"u2","login_id":"bob"}])"_s << u"bob"_s
            << u"u2"_s;
        QTest::newRow("numeric id skipped")
            << uR"([{"id":5,"login_id":"bob"}])"_s << u"bob"_s << QString();
        QTest::newRow("not a list")
            << uR"({"id":"u1","login_id":"bob"})"_s << u"bob"_s << QString();
    }
    void resolveUserId()
    {
        QFETCH(QString, results);
        QFETCH(QString, query);
        QFETCH(QString, userId);
        const std::optional<QString> found
            = resolveFriendUserId(Json::parse(results.toStdString()), query);
        QCOMPARE(found.value_or(QString()), userId);
        // Ties "none" to an empty expected id, so a found empty string could not pass for a miss.
        QCOMPARE(found.has_value(), !userId.isEmpty());
    }

    // Counts what shows as one character. A surrogate pair is one, a family joined by zero-width
    // joiners is one, and a letter with a combining accent is one. leftCharacters must cut after
    // exactly count of these, returning the original text with the appended character dropped and
    // no cluster split.
    void charactersAreWhatTheUserSees_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("Chinese") << u"一二三"_s << 3;
        QTest::newRow("emoji beyond the basic plane") << u"😀😀"_s << 2;
        QTest::newRow("family of joined emoji") << u"👨‍👩‍👧x"_s << 2;
        QTest::newRow("combining accent") << u"e\u0301"_s << 1;
        QTest::newRow("empty") << QString() << 0;
    }
    void charactersAreWhatTheUserSees()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(characterCount(text), count);
        QCOMPARE(leftCharacters(text + u"尾"_s, count), text);
    }

    // Only a non-empty run of ASCII digits 0 to 9 is looked up as a phone number. A plus sign, a
    // blank, letters or full-width digits send the query to the login-id lookup.
    void lookupKind_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("byPhone");
        QTest::newRow("digits") << u"13800138000"_s << true;
        QTest::newRow("one digit") << u"7"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("plus sign") << u"+8613800138000"_s << false;
        QTest::newRow("letters and digits") << u"ann42"_s << false;
        QTest::newRow("inner blank") << u"138 0013"_s << false;
        QTest::newRow("full-width digits") << u"１２３"_s << false;
    }
    void lookupKind()
    {
        QFETCH(QString, query);
        QFETCH(bool, byPhone);
        QCOMPARE(looksUpByPhone(query), byPhone);
    }

    // An empty server message gives the fixed default notice, and any other message is shown
    // unchanged.
    void lookupMiss()
    {
        QCOMPARE(lookupMissNotice(QString()), u"未找到该用户，请检查手机号或登录 ID"_s);
        QCOMPARE(lookupMissNotice(u"用户不存在"_s), u"用户不存在"_s);
    }

    // Self is refused only when signed in and the id equals the signed-in user's. A friend is
    // refused by user id whether or not anyone is signed in. The friendship id "f-bob" matches
    // nothing, so that request goes out.
    void requestRefusals_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("refusal"); // empty: the request goes out
        const QString self = L10n::tr(u"cannot_add_self"_s);
        const QString known = u"你们已经是好友了，无需重复添加"_s;
        QTest::newRow("self") << u"me"_s << true << self;
        QTest::newRow("a friend") << u"u-bob"_s << true << known;
        QTest::newRow("a stranger") << u"u-eve"_s << true << QString();
        // The friend list keys on the user id, not the friendship id.
        QTest::newRow("a friendship id") << u"f-bob"_s << true << QString();
        QTest::newRow("signed out, a friend") << u"u-bob"_s << false << known;
        QTest::newRow("signed out, own id") << u"me"_s << false << QString();
    }
    void requestRefusals()
    {
        QFETCH(QString, userId);
        QFETCH(bool, signedIn);
        QFETCH(QString, refusal);
        std::optional<UserModel> me;
        if (signedIn) {
            me = UserModel();
            me->id = u"me"_s;
        }
        const QList<FriendModel> friends { friendNamed(u"bob"_s), friendNamed(u"cy"_s) };
        QCOMPARE(friendRequestRefusal(userId, me, friends).value_or(QString()), refusal);
    }

    // The typed message is trimmed, and if nothing is left, no message is sent.
    void requestMessage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("text") << u"hi"_s << std::optional<QString>(u"hi"_s);
        QTest::newRow("padded") << u"  hi \n"_s << std::optional<QString>(u"hi"_s);
        QTest::newRow("blank") << u"   "_s << std::optional<QString>();
        QTest::newRow("empty") << QString() << std::optional<QString>();
    }
    void requestMessage()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, message);
        QCOMPARE(friendRequestMessage(typed), message);
    }

    // The greeting is a fixed prefix plus the nickname whenever one is set, even an empty one.
    // Otherwise the login id follows the prefix, and signed out, a fixed fallback word does.
    void requestGreeting_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<std::optional<QString>>("nickname");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("nickname") << true << std::optional<QString>(u"安娜"_s) << u"我是安娜"_s;
        QTest::newRow("no nickname") << true << std::optional<QString>() << u"我是ann"_s;
        // An empty nickname is still the nickname.
        QTest::newRow("empty nickname") << true << std::optional<QString>(QString()) << u"我是"_s;
        QTest::newRow("signed out") << false << std::optional<QString>() << u"我是我"_s;
    }
    void requestGreeting()
    {
        QFETCH(bool, signedIn);
        QFETCH(std::optional<QString>, nickname);
        QFETCH(QString, greeting);
        std::optional<UserModel> me;
        if (signedIn) {
            me = UserModel();
            me->loginId = u"ann"_s;
            me->nickname = nickname;
        }
        QCOMPARE(friendRequestGreeting(me), greeting);
    }
};

VEYRA_TEST_GUILESS_MAIN(ContactRulesTest)
#include "tst_contact_rules.moc"
