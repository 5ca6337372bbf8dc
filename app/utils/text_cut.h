#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace veyra {

// The text without its surrounding white space, or none when nothing else is left.
std::optional<QString> nonBlank(const std::optional<QString> &text);

// Laying out a text costs time for every character of it, so a text from elsewhere is cut to what
// its place can show once, before it is laid out; the text kept whole elsewhere (the record, for
// copying and forwarding) is not touched. A cut reads only the start of the text, so it costs the
// same whatever follows; it ends between two characters as the user sees them (no half emoji,
// flag or accented letter), and a marker follows only where something was dropped.
//
// A character as the user sees it is at most this many UTF-16 units long: more than the longest
// emoji sequence (a kiss with two skin tones takes 15) or the marks a script stacks on a letter.
// A longer one is none that anybody writes: an emoji joiner chain runs on as one character that
// no line can break, and a letter under a pile of combining marks, both costing the more to lay
// out the longer they run. A cut ends inside such a one, after as many of its code points as fit
// (before a joiner where there is one), and ends in the marker there.
constexpr qsizetype kCharacterLimit = 32;

// What of a text a cut keeps.
struct TextCut
{
    // A start of the text.
    QString kept;
    // Whether anything of the text follows what is kept.
    bool cut = false;
    // Emoji the kept part shows, as the user counts them (emojiIn).
    qsizetype emoji = 0;
    // Emoji of the kept part with its joiner chains taken apart (EmojiCount::separate): what
    // laying them out costs.
    qsizetype separateEmoji = 0;

    // What is kept, then "…" where the text was cut.
    QString shown() const;
    // What laying the kept part out costs, in Latin letters.
    qsizetype layoutCost() const;
};

// The longest start of the text that keeps within `units` UTF-16 units and `emoji` emoji as the
// user counts them. Any bound above zero keeps the first character, so a short cut keeps something.
TextCut cutWithin(QStringView text, qsizetype units, qsizetype emoji);

// The previews that show a text's first characters and then a marker ("..." or "…"): the text
// whole when the cut keeps all of it, else what of it keeps within `units` UTF-16 units, then the
// marker.
QString cutPreview(const QString &text, qsizetype units, const QString &marker);

// The first character as the user sees it (an emoji sequence or a flag whole); empty for none.
QString firstCharacter(QStringView text);

// No window shows more than this many UTF-16 units of a text on one line, nor more than this many
// emoji: a one-line text (a name, a preview, a title) is cut to them.
constexpr qsizetype kOneLineLimit = 512;
constexpr qsizetype kOneLineEmojiLimit = 64;
QString oneLine(const QString &text);
// A text drawn in at most `lines` lines (a summary, a file name, a quote): what they can hold.
QString fewLines(const QString &text, int lines);
// A text drawn in at most `lines` lines that keeps its own line breaks (a quote): what they hold,
// and no line past the last.
QString linesWithin(const QString &text, int lines);
// The start of a text within those units, ending between two characters, without a marker.
QString leftWithin(const QString &text, qsizetype units);
// A text that wraps onto as many lines as it takes (a chat message, a post, a comment, a card's
// description) shows at most this many UTF-16 units and lines, about what a bubble at its
// narrowest holds in this many units, and at most this many emoji, which take a few milliseconds
// to lay out, so a screen of such bubbles keeps within a frame; a longer one ends in an ellipsis
// there.
constexpr qsizetype kShownTextLimit = 5000;
constexpr int kShownLineLimit = 300;
constexpr qsizetype kShownEmojiLimit = 64;
TextCut shownCut(const QString &text, qsizetype units = kShownTextLimit);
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
int characterCount(QStringView text);
QString leftCharacters(const QString &text, int count);

} // namespace veyra
