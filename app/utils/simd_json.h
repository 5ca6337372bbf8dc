#pragma once

// For readers that take values straight from the SIMD parser's document (history pages).

#include "utils/json.h"

#include <simdjson.h>

namespace veyra::json {

// The element as a document of our own. Of a repeated key the first value wins, as in parse().
Json fromSimd(simdjson::dom::element element);

} // namespace veyra::json
