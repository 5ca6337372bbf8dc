#pragma once

#include <QString>

namespace veyra {

// The first `units` UTF-16 code units of the text. When the cut would fall between the two halves
// of a surrogate pair, the whole pair is left out, so no emoji is ever cut in half.
QString leftWholeCodePoints(const QString &text, qsizetype units);

} // namespace veyra
