#pragma once

#include <QString>

#include <optional>

namespace veyra {

// The first `units` UTF-16 code units of the text. When the cut would fall between the two halves
// of a surrogate pair, the whole pair is left out, so no emoji is ever cut in half.
QString leftWholeCodePoints(const QString &text, qsizetype units);

// The text without its surrounding white space, or none when nothing else is left.
std::optional<QString> nonBlank(const std::optional<QString> &text);

// No window shows more than this many UTF-16 units of a text on one line, and laying out a text
// costs time for every character of it, so a one-line text from elsewhere (a name, a preview, a
// title) is cut to it before layout. The text kept whole elsewhere is not touched.
constexpr qsizetype kOneLineLimit = 512;
QString oneLine(const QString &text);

// A text drawn on one line: each of its line breaks (CR LF, LF, CR and the Unicode line and
// paragraph separators) becomes one blank, so no second line is drawn over the first.
QString withBreaksAsBlanks(QString text);
// A painted text layout breaks lines only at the line separator: the text's own breaks become
// those. Every character keeps its place (the CR of a CR LF becomes a zero-width space), so
// ranges into the text still point at the same characters.
QString withLayoutLineBreaks(QString text);

// Lengths as the user counts them: user-perceived characters (grapheme clusters), not UTF-16
// units, so an emoji, a flag or a letter with a combining mark counts once and is never cut.
int characterCount(const QString &text);
QString leftCharacters(const QString &text, int count);

} // namespace veyra
