#pragma once

#include "models/contact_model.h"
#include "utils/json.h"

#include <QString>

#include <optional>

namespace veyra {

// An incoming friend request.
struct PendingFriendModel
{
    QString id;
    ContactModel requester;
    std::optional<QString> message;

    // Throws DecodeError naming the key of a value of the wrong type, "created_at" included
    // although the time is not kept.
    static PendingFriendModel fromJson(const Json &object);
};

} // namespace veyra
