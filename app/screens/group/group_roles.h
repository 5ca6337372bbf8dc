#pragma once

#include "models/group_member_model.h"
#include "theme/theme_data.h"

#include <QColor>
#include <QList>
#include <QString>

namespace veyra {

// Who may do what to whom in a group, and how members are named and ordered. The client only
// offers what these allow; the server decides.
namespace GroupRoles {

// "owner" 0, "admin" 1, anything else 2.
int rank(const QString &role);
bool isManager(const QString &role);
// Stable: members of equal rank keep the server's order.
QList<GroupMemberModel> sortedByRank(QList<GroupMemberModel> members);
// The first present of alias, nickname and login id (an empty one counts), else "未知".
QString displayName(const GroupMemberModel &member);
// The badge letter: the name's first character upper-cased, "?" for an empty name.
QString badgeLetter(const QString &displayName);
// "群主", "管理员" or nothing.
QString roleLabel(const QString &role);
// The owner in the theme's amber, administrators in its accent, members in its second accent.
QColor roleColor(const QString &role, const VeyPalette &palette);

enum class MemberAction
{
    Remove,
    ToggleAdmin,
    Transfer,
};

// Whether the own user (with `myRole` and `myId`) may remove `target`.
bool canRemove(const QString &myRole, const QString &myId, const GroupMemberModel &target);
// The rows of the member sheet, in their order; none for the own user.
QList<MemberAction> actionsFor(
    const QString &myRole, const QString &myId, const GroupMemberModel &target);

} // namespace GroupRoles

} // namespace veyra
