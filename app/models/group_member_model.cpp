/*
 * Decodes one group member from the server's JSON. The role falls back to "member", so isOwner
 * never treats a record without a role as the owner.
 */
#include "models/group_member_model.h"

namespace veyra {

GroupMemberModel GroupMemberModel::fromJson(const Json &object)
{
    json::requireObject(object, "GroupMemberModel");
    GroupMemberModel m;
    m.userId = json::readString(object, "user_id");
    m.role = json::readString(object, "role", QStringLiteral("member"));
    m.nickname = json::optString(object, "nickname");
    m.loginId = json::optString(object, "login_id");
    m.avatarUrl = json::optString(object, "avatar_url");
    m.alias = json::optString(object, "alias");
    return m;
}

} // namespace veyra
