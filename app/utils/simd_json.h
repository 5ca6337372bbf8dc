#pragma once

// For readers that take values straight from the SIMD parser's document (history pages).

#include "utils/json.h"

#include <cstddef>
#include <optional>
#include <simdjson.h>

namespace veyra::json {

// The SIMD parser's buffers run to about 14 bytes per byte of the text it reads. A document up to
// this size is read by a parser its caller keeps for the next one, so what the kept one holds stays
// under 1 MiB whatever was read before; a larger document is read by a parser whose buffers go
// when the caller lets it go.
inline constexpr std::size_t kKeptParserBytes = 64 * 1024;

// Reads one document nested no deeper than kMaxNestingDepth: with `kept` up to kKeptParserBytes,
// else with `once`, made for it. The element belongs to the parser that read it. `padded`: the
// text is followed by simdjson::SIMDJSON_PADDING readable bytes, so it is read in place.
simdjson::simdjson_result<simdjson::dom::element> parseSimd(simdjson::dom::parser &kept,
    std::optional<simdjson::dom::parser> &once, const char *text, std::size_t size,
    bool padded = false);

// The element as a document of our own. Of a repeated key the first value wins, and a card's
// items are kept as in parse(); `cardPayload` when the element itself is a card payload.
Json fromSimd(simdjson::dom::element element, bool cardPayload = false);

} // namespace veyra::json
