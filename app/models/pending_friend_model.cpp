/*
 * Decodes an incoming friend request, taking the requester from its nested member.
 */
#include "models/pending_friend_model.h"

namespace veyra {

PendingFriendModel PendingFriendModel::fromJson(const Json &object)
{
    json::requireObject(object, "PendingFriendModel");
    PendingFriendModel p;
    p.id = json::readString(object, "id");
    p.requester = ContactModel::fromMember(object, "requester");
    p.message = json::optString(object, "message");
    // Read only so that a time of the wrong type throws.
    json::optString(object, "created_at");
    return p;
}

} // namespace veyra
