#pragma once

#include <QString>

namespace veyra {

// The first `units` UTF-16 code units of the text. When the cut would fall between the two halves
// of a surrogate pair, the whole pair is left out, so no emoji is ever cut in half.
QString leftWholeCodePoints(const QString &text, qsizetype units);

// Lengths as the user counts them: user-perceived characters (grapheme clusters), not UTF-16
// units, so an emoji, a flag or a letter with a combining mark counts once and is never cut.
int characterCount(const QString &text);
QString leftCharacters(const QString &text, int count);

} // namespace veyra
