#pragma once

#include <QString>

#include <optional>

namespace veyra {

// The first `units` UTF-16 code units of the text. When the cut would fall between the two halves
// of a surrogate pair, the whole pair is left out, so no emoji is ever cut in half.
QString leftWholeCodePoints(const QString &text, qsizetype units);

// The text without its surrounding white space, or none when nothing else is left.
std::optional<QString> nonBlank(const std::optional<QString> &text);

// The longest start of the text that keeps within `units` UTF-16 units and ends between two
// characters as the user sees them, so no emoji, flag or accented letter is cut in half. Only the
// start of the text is read, so the cut costs the same whatever follows it. A single character
// longer than the bound (a letter under thousands of combining marks) is cut between code points.
QString leftWithin(const QString &text, qsizetype units);

// Laying out a text costs time for every character of it, so a text from elsewhere is cut to what
// its place can show once, before it is laid out; the text kept whole elsewhere (the record, for
// copying and forwarding) is not touched.
//
// No window shows more than this many UTF-16 units of a text on one line: a one-line text (a name,
// a preview, a title) is cut to it.
constexpr qsizetype kOneLineLimit = 512;
QString oneLine(const QString &text);
// A text drawn in at most `lines` lines (a summary, a file name, a quote): what they can hold.
QString fewLines(const QString &text, int lines);
// A text that wraps onto as many lines as it takes (a chat message, a post, a comment, a card's
// description) shows at most this many UTF-16 units and lines, about what a bubble at its
// narrowest holds in this many units; a longer one ends in an ellipsis there.
constexpr qsizetype kShownTextLimit = 5000;
constexpr int kShownLineLimit = 300;
QString shownText(const QString &text, qsizetype units = kShownTextLimit);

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
