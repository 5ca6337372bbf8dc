/*
 * Decodes the member's view of a group from the server's JSON into GroupInfoModel.
 */
#include "models/group_info_model.h"

namespace veyra {

GroupInfoModel GroupInfoModel::fromJson(const Json &object)
{
    json::requireObject(object, "GroupInfoModel");
    GroupInfoModel g;
    // The results of these calls are dropped. Because the keys are read in this order, the order
    // decides which key a DecodeError names first.
    json::optString(object, "chat_id");
    json::optString(object, "type");
    g.name = json::optString(object, "name");
    g.announcement = json::optString(object, "announcement");
    g.description = json::optString(object, "description");
    json::optString(object, "avatar_url");
    json::optInt(object, "member_count");
    // The fallback "member" matches the field's default.
    g.myRole = json::readString(object, "my_role", QStringLiteral("member"));
    json::optString(object, "created_at");
    g.myAlias = json::optString(object, "my_alias");
    g.myRemark = json::optString(object, "my_remark");
    g.savedToContacts = json::readBool(object, "saved_to_contacts");
    return g;
}

} // namespace veyra
