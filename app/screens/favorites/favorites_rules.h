#pragma once

#include "models/message_model.h"

#include <QString>

namespace veyra {

// The title of a kept message's row: "[已撤回]" for a recalled one, else its line of text.
QString favoriteTitle(const MessageModel &message);

} // namespace veyra
