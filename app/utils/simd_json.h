#pragma once

// For readers that take values straight from the SIMD parser's document (history pages).

#include "utils/json.h"

#include <simdjson.h>

namespace veyra::json {

// The element as a document of our own. Of a repeated key the first value wins, and a card's
// items are kept as in parse(); `cardPayload` when the element itself is a card payload.
Json fromSimd(simdjson::dom::element element, bool cardPayload = false);

} // namespace veyra::json
