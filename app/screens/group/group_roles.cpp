/*
 * Role rules as plain functions over role strings: "owner" and "admin" are recognised, and any
 * other value counts as an ordinary member when ranking and colouring.
 */
#include "screens/group/group_roles.h"

#include "widgets/avatar.h"

#include <algorithm>

namespace veyra::GroupRoles {

namespace {

const QString kOwner = QStringLiteral("owner");
const QString kAdmin = QStringLiteral("admin");
const QString kMember = QStringLiteral("member");

} // namespace

// An empty or unknown role ranks 2, together with "member", so sortedByRank puts it last.
int rank(const QString &role)
{
    if (role == kOwner)
        return 0;
    if (role == kAdmin)
        return 1;
    return 2;
}

bool isManager(const QString &role)
{
    return role == kOwner || role == kAdmin;
}

QList<GroupMemberModel> sortedByRank(QList<GroupMemberModel> members)
{
    std::stable_sort(
        members.begin(), members.end(), [](const GroupMemberModel &a, const GroupMemberModel &b) {
            return rank(a.role) < rank(b.role);
        });
    return members;
}

QString displayName(const GroupMemberModel &member)
{
    for (const std::optional<QString> &name : { member.alias, member.nickname, member.loginId }) {
        if (name)
            return *name;
    }
    return QStringLiteral("未知");
}

QString badgeLetter(const QString &displayName)
{
    return Avatar::letterFor(displayName);
}

QString roleLabel(const QString &role)
{
    if (role == kOwner)
        return QStringLiteral("群主");
    if (role == kAdmin)
        return QStringLiteral("管理员");
    return {};
}

QColor roleColor(const QString &role, const VeyPalette &palette)
{
    if (role == kOwner)
        return palette.caution;
    if (role == kAdmin)
        return palette.primary;
    return palette.secondaryAccent;
}

bool canRemove(const QString &myRole, const QString &myId, const GroupMemberModel &target)
{
    // Neither the owner nor oneself can ever be removed. An admin may remove only a target whose
    // role is exactly "member": another admin, or a role string the code does not know, is
    // refused, although rank puts that unknown role with the members.
    if (target.role == kOwner || target.userId == myId)
        return false;
    return myRole == kOwner || (myRole == kAdmin && target.role == kMember);
}

QList<MemberAction> actionsFor(
    const QString &myRole, const QString &myId, const GroupMemberModel &target)
{
    if (target.userId == myId)
        return {};
    QList<MemberAction> actions;
    if (canRemove(myRole, myId, target))
        actions << MemberAction::Remove;
    // The order is Remove, ToggleAdmin, Transfer; an admin gets at most Remove, and only the owner
    // gets the other two, for any non-owner.
    if (myRole == kOwner && target.role != kOwner)
        actions << MemberAction::ToggleAdmin << MemberAction::Transfer;
    return actions;
}

} // namespace veyra::GroupRoles
