/*
 * Converts an account between server JSON and UserModel; toJson writes back seven of the decoded
 * fields and drops the notification switches.
 */
#include "models/user_model.h"

namespace veyra {

UserModel UserModel::fromJson(const Json &object)
{
    json::requireObject(object, "UserModel");
    UserModel u;
    u.id = json::readString(object, "id");
    u.loginId = json::readString(object, "login_id");
    u.nickname = json::optString(object, "nickname");
    u.avatarUrl = json::optString(object, "avatar_url");
    u.role = json::readString(object, "role", QStringLiteral("user"));
    u.isDisabled = json::readBool(object, "is_disabled");
    u.createdAt = json::optString(object, "created_at");
    // The third argument, true, is the fallback for both switches, matching the field defaults.
    u.notifyPrivate = json::readBool(object, "notify_private", true);
    u.notifyGroup = json::readBool(object, "notify_group", true);
    return u;
}

Json UserModel::toJson() const
{
    // An absent optional text is written as JSON null rather than left out, so all seven keys are
    // always present in the output.
    const auto orNull = [](const std::optional<QString> &text) {
        return text ? json::fromQString(*text) : Json();
    };
    Json object = Json::object();
    object["id"] = json::fromQString(id);
    object["login_id"] = json::fromQString(loginId);
    object["nickname"] = orNull(nickname);
    object["avatar_url"] = orNull(avatarUrl);
    object["role"] = json::fromQString(role);
    object["is_disabled"] = isDisabled;
    object["created_at"] = orNull(createdAt);
    return object;
}

} // namespace veyra
