/*
 * Decodes the short user record, either from an object itself or from one named member of a larger
 * object such as a post or request.
 */
#include "models/contact_model.h"

namespace veyra {

ContactModel ContactModel::fromJson(const Json &object)
{
    json::requireObject(object, "ContactModel");
    ContactModel c;
    c.id = json::readString(object, "id");
    c.loginId = json::readString(object, "login_id");
    c.nickname = json::optString(object, "nickname");
    c.avatarUrl = json::optString(object, "avatar_url");
    return c;
}

ContactModel ContactModel::fromMember(const Json &object, const char *key)
{
    const auto member = json::optObject(object, key);
    // With no member, the result is a default record: empty id and login id, no nickname and no
    // avatar.
    return member ? fromJson(*member) : ContactModel();
}

} // namespace veyra
