#pragma once

#include <QString>

#include <optional>

namespace veyra {

// The first `units` UTF-16 code units of the text. When the cut would fall between the two halves
// of a surrogate pair, the whole pair is left out, so no emoji is ever cut in half.
QString leftWholeCodePoints(const QString &text, qsizetype units);

// The text without its surrounding white space, or none when nothing else is left.
std::optional<QString> nonBlank(const std::optional<QString> &text);

} // namespace veyra
