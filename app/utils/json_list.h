#pragma once

#include <QByteArray>

namespace veyra::json {

// Whether the text is a JSON list of more than `limit` entries. Reads no further than the entry
// past the limit and builds nothing, so a huge list is refused before it is held decoded.
bool listLongerThan(const QByteArray &bytes, qsizetype limit);

} // namespace veyra::json
