#pragma once

#include "utils/json.h"

#include <cstddef>

namespace veyra::json {

// A card payload (an object under "card_payload") may list any number of "items", and nothing
// shows more than the first of them: every reader of a document (parse(), fromSimd()) builds those
// and only counts the rest, so what a sender puts in a card costs the same however long its list.
// When fewer were kept than the card was sent with, the payload says how many it was sent with
// under kCardItemsTotal, after its other members. A server may keep fewer itself and say so under
// the same name: the reader takes the larger of that and the entries it counted, unless told to
// ignore it (StatedCount::Ignored, for what a sender posts); a count below the list's own entries,
// or above what a signed 64-bit number holds, is never taken.
inline constexpr std::size_t kCardItemsKept = 1000;
inline constexpr const char *kCardItemsTotal = "items_total";

// The number of items the card was sent with; 0 when "items" is not a list. It may exceed the list
// the card holds, so whoever takes items takes them from the list by the list's own size.
std::size_t cardItemCount(const Json &payload);

} // namespace veyra::json
