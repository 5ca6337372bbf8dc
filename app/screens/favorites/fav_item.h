#pragma once

#include "models/message_model.h"
#include "utils/json.h"

#include <QString>

#include <optional>

namespace veyra {

// One favorite as the favorites page lists it: when it was kept, and the kept message.
struct FavItem
{
    std::optional<QString> favoritedAt;
    MessageModel message;

    // An absent or null "message" reads as an empty one; any other non-object throws DecodeError,
    // as does a message that cannot be read.
    static FavItem fromJson(const Json &object);
};

} // namespace veyra
