/*
 * Data-driven Qt tests pin down the pure group rules: which member actions a viewer's role allows
 * against another member, how a member's display name and badge letter are chosen, how members are
 * ordered by rank, and which texts pass looksLikeUuid and looksLikePhone. Each _data slot fills a
 * table, and QTest runs the matching slot once for every row. The caller's own id is always "me",
 * so rows whose target id is "me" test acting on oneself.
 */
#include "screens/group/group_roles.h"
#include "screens/group/user_id_resolver.h"
#include "support/suite.h"

#include <QTest>

using namespace veyra;
using Action = GroupRoles::MemberAction;

// QTest columns and QFETCH need QList<MemberAction> registered as a metatype.
Q_DECLARE_METATYPE(QList<GroupRoles::MemberAction>)

namespace {

// Only the id and role are set; every name field stays unset, which the permission and sort cases
// rely on.
GroupMemberModel memberOf(const QString &id, const QString &role)
{
    GroupMemberModel member;
    member.userId = id;
    member.role = role;
    return member;
}

} // namespace

class TestGroupRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Own role × target role: the sheet's rows and whether removing is allowed.
    void permissionMatrix_data()
    {
        QTest::addColumn<QString>("myRole");
        QTest::addColumn<QString>("targetId");
        QTest::addColumn<QString>("targetRole");
        QTest::addColumn<QList<Action>>("rows");
        // An owner gets all three actions against anyone else, even a target whose role is not one
        // the rules know ("guest").
        const QList<Action> all { Action::Remove, Action::ToggleAdmin, Action::Transfer };
        QTest::newRow("owner, admin") << "owner"
                                      << "t"
                                      << "admin" << all;
        QTest::newRow("owner, member") << "owner"
                                       << "t"
                                       << "member" << all;
        QTest::newRow("owner, unknown role") << "owner"
                                             << "t"
                                             << "guest" << all;
        // Acting on oneself yields no rows, even for the owner.
        QTest::newRow("owner, self") << "owner"
                                     << "me"
                                     << "owner" << QList<Action> {};
        // An admin may only remove plain members; other admins, the owner and unknown roles are
        // out of reach.
        QTest::newRow("admin, member") << "admin"
                                       << "t"
                                       << "member" << QList { Action::Remove };
        QTest::newRow("admin, admin") << "admin"
                                      << "t"
                                      << "admin" << QList<Action> {};
        QTest::newRow("admin, owner") << "admin"
                                      << "t"
                                      << "owner" << QList<Action> {};
        QTest::newRow("admin, unknown role") << "admin"
                                             << "t"
                                             << "guest" << QList<Action> {};
        QTest::newRow("admin, self") << "admin"
                                     << "me"
                                     << "admin" << QList<Action> {};
        QTest::newRow("member, member") << "member"
                                        << "t"
                                        << "member" << QList<Action> {};
        QTest::newRow("member, owner") << "member"
                                       << "t"
                                       << "owner" << QList<Action> {};
    }
    void permissionMatrix()
    {
        QFETCH(QString, myRole);
        QFETCH(QString, targetId);
        QFETCH(QString, targetRole);
        QFETCH(QList<Action>, rows);
        const GroupMemberModel target = memberOf(targetId, targetRole);
        // canRemove is checked against whether actionsFor lists Remove, so the two answers cannot
        // drift apart.
        QCOMPARE(GroupRoles::actionsFor(myRole, QStringLiteral("me"), target), rows);
        QCOMPARE(GroupRoles::canRemove(myRole, QStringLiteral("me"), target),
            rows.contains(Action::Remove));
    }

    void namesAndBadges_data()
    {
        QTest::addColumn<std::optional<QString>>("alias");
        QTest::addColumn<std::optional<QString>>("nickname");
        QTest::addColumn<std::optional<QString>>("loginId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        // An unset optional, unlike a set empty string (see the last row), lets the next name
        // source be tried.
        const std::optional<QString> none;
        // The alias wins over the nickname and the login id, and the login id is used only when
        // both others are unset.
        QTest::newRow("alias first") << std::optional<QString>("ann") << std::optional<QString>("N")
                                     << std::optional<QString>("l") << "ann"
                                     << "A";
        QTest::newRow("login id last") << none << none << std::optional<QString>("zed") << "zed"
                                       << "Z";
        // With no name source set, a fixed fallback name is used and its first character becomes
        // the badge.
        QTest::newRow("nothing") << none << none << none << "未知"
                                 << "未";
        // The badge keeps the flag emoji whole (two regional-indicator code points, four UTF-16
        // units) instead of cutting it at the first unit.
        QTest::newRow("a flag whole")
            << std::optional<QString>("🇨🇳 ann") << none << none << "🇨🇳 ann"
            << "🇨🇳";
        // A set but empty alias still wins over the nickname, giving an empty name, and an empty
        // name's badge is "?".
        QTest::newRow("empty alias counts")
            << std::optional<QString>("") << std::optional<QString>("N") << none << ""
            << "?";
    }
    void namesAndBadges()
    {
        QFETCH(std::optional<QString>, alias);
        QFETCH(std::optional<QString>, nickname);
        QFETCH(std::optional<QString>, loginId);
        QFETCH(QString, name);
        QFETCH(QString, letter);
        GroupMemberModel member;
        member.alias = alias;
        member.nickname = nickname;
        member.loginId = loginId;
        QCOMPARE(GroupRoles::displayName(member), name);
        // badgeLetter takes a name rather than a member, so it is fed displayName's result.
        QCOMPARE(GroupRoles::badgeLetter(GroupRoles::displayName(member)), letter);
    }

    void sortKeepsTheServersOrderWithinARank()
    {
        // Expected order: owner, then admins, then members, then the unknown role last; b and e
        // are both admins and keep their input order, so the sort must be stable.
        const QList<GroupMemberModel> sorted
            = GroupRoles::sortedByRank({ memberOf("a", "member"), memberOf("b", "admin"),
                memberOf("c", "guest"), memberOf("d", "owner"), memberOf("e", "admin") });
        QStringList ids;
        for (const GroupMemberModel &m : sorted)
            ids << m.userId;
        QCOMPARE(ids, (QStringList { "d", "b", "e", "a", "c" }));
    }

    void identifierPatterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("uuid");
        QTest::addColumn<bool>("phone");
        // Upper- and lower-case hex digits are both accepted.
        QTest::newRow("uuid") << "6F1C2A9E-3b7d-4c21-9a55-0d4e8b7f1a23" << true << false;
        // Moving the first dash breaks the 8-4-4-4-12 grouping, so the text is rejected.
        QTest::newRow("uuid without a dash")
            << "6f1c2a9e3b7d-4c21-9a55-0d4e8b7f1a23" << false << false;
        // Five digits are too few for a phone number, while six pass.
        QTest::newRow("five digits") << "12345" << false << false;
        QTest::newRow("six digits") << "123456" << false << true;
        // Only ASCII digits count; Arabic-Indic digits are rejected.
        QTest::newRow("digits of another script") << "١٢٣٤٥٦" << false << false;
        QTest::newRow("digits and a letter") << "123456a" << false << false;
        // A trailing line feed fails both checks, so the whole text must match with nothing after
        // it.
        QTest::newRow("digits and a final line feed") << "123456\n" << false << false;
        QTest::newRow("uuid and a final line feed") << "6f1c2a9e-3b7d-4c21-9a55-0d4e8b7f1a23\n"
                                                    << false << false;
    }
    void identifierPatterns()
    {
        QFETCH(QString, text);
        QFETCH(bool, uuid);
        QFETCH(bool, phone);
        QCOMPARE(looksLikeUuid(text), uuid);
        QCOMPARE(looksLikePhone(text), phone);
    }
};

VEYRA_TEST_MAIN(TestGroupRules)
#include "tst_group_rules.moc"
