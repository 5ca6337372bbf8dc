/*
 * Decodes a friend record from the server's JSON, each key read in turn by a json helper.
 */
#include "models/friend_model.h"

namespace veyra {

FriendModel FriendModel::fromJson(const Json &object)
{
    json::requireObject(object, "FriendModel");
    FriendModel f;
    f.id = json::readString(object, "id");
    f.loginId = json::readString(object, "login_id");
    f.nickname = json::optString(object, "nickname");
    f.avatarUrl = json::optString(object, "avatar_url");
    f.friendId = json::readString(object, "friend_id");
    f.createdAt = json::optString(object, "created_at");
    f.groupName = json::optString(object, "group_name");
    f.remark = json::optString(object, "remark");
    // Missing or null tags give an empty list instead of failing the record.
    f.tags = json::optStringList(object, "tags").value_or(QStringList());
    f.isStarred = json::readBool(object, "is_starred");
    return f;
}

} // namespace veyra
