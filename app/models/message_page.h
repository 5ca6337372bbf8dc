#pragma once

#include "models/message_model.h"
#include "utils/json.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace veyra {

// A page of chat history as the server sends it: a list of message objects, oldest first.
// Throws DecodeError for a page that is not a list, or for a message as MessageModel::fromJson
// does.
QList<MessageModel> decodeMessagePage(const Json &page);

// The same page read from the answer's bytes. The SIMD parser's document is read straight into
// the records, with no document of our own in between: a page of 10,000 messages decodes several
// times faster. The records are those of json::parse and the decoder above. Nothing when the
// bytes are not JSON (or nest deeper than json::kMaxNestingDepth).
std::optional<QList<MessageModel>> decodeMessagePage(const QByteArray &bytes);

} // namespace veyra
