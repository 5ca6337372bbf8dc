#pragma once

#include "utils/json.h"

#include <cstddef>

namespace veyra::json {

// A card payload (an object under "card_payload") may list any number of "items", and nothing
// shows more than the first of them: every reader of a document (parse(), fromSimd()) builds those
// and only counts the rest, so what a sender puts in a card costs the same however long its list.
// When some were left out, the payload says how many it was sent with under kCardItemsTotal; a
// member of that name the sender wrote is never taken.
inline constexpr std::size_t kCardItemsKept = 1000;
inline constexpr const char *kCardItemsTotal = "items_total";

// The number of items the card was sent with; 0 when "items" is not a list.
std::size_t cardItemCount(const Json &payload);

} // namespace veyra::json
