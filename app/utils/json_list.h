#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace veyra::json {

// Whether the text is a JSON list of more than `limit` entries; with a `member` named, whether
// the text is an object whose member of that name is such a list. Reads no further than the entry
// past the limit and builds nothing, so a huge list is refused before it is held decoded.
bool listLongerThan(const QByteArray &bytes, qsizetype limit, QByteArrayView member = {});

// Where the text is such a list of more than `limit` entries, cuts it to its first `limit`, the
// rest removed unread, and answers true; the text is otherwise unchanged. A list that never
// closes is cut after those entries, so that reading it fails without reading the rest.
bool keepFirstEntries(QByteArray &bytes, qsizetype limit, QByteArrayView member = {});

} // namespace veyra::json
