#pragma once

#include <QStringView>

namespace veyra {

// What of a text is drawn from the colour emoji font, as Unicode's emoji data tells it: a code
// point shown as emoji by default (Emoji_Presentation), one that may be shown so followed by the
// emoji presentation selector, a flag's pair of regional indicators, a keycap, a tag sequence (a
// subdivision's flag), each with the skin tone that may follow it; in a joiner chain, each of
// those it links. Everything else is drawn from the text's own fonts, however pictorial it looks:
// arrows, box drawing, geometric shapes, stars, circled numbers, Braille.

// The code point at `at` and its length in UTF-16 units; a lone surrogate stands for itself.
inline char32_t codePointAt(QStringView text, qsizetype at, int *units)
{
    const QChar first = text[at];
    if (first.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(first, text[at + 1]);
    }
    *units = 1;
    return first.unicode();
}

// The length in UTF-16 units of the emoji that starts at `at`, without the joiner that may link
// it to the next; 0 when none starts there (nor inside a surrogate pair).
qsizetype emojiAt(QStringView text, qsizetype at);

// Where the first emoji that starts at `from` or after and before `to` starts; `to` when none
// does. `from` starts a code point.
qsizetype nextEmoji(QStringView text, qsizetype from, qsizetype to);

// The emoji of a text, counted two ways.
struct EmojiCount
{
    // Each once as the user sees it: an emoji with what belongs to it (its selector, skin tone,
    // keycap's mark, tags, a flag's pair), and a joiner chain as far as Unicode lists it as one
    // emoji (a family, a profession with a skin tone); the emoji of a chain it does not list are
    // drawn one by one, and count so.
    qsizetype shown = 0;
    // With every joiner chain taken apart: each may be a picture of its own to lay out, so this
    // is what laying the text's emoji out costs.
    qsizetype separate = 0;
};
EmojiCount emojiCountIn(QStringView text);

// The emoji the text shows, as the user counts them (EmojiCount::shown).
qsizetype emojiIn(QStringView text);

// Laying out an emoji costs about as much as this many Latin letters: its glyph is a picture,
// decoded anew for every layout.
inline constexpr qsizetype kEmojiLayoutCost = 400;

} // namespace veyra
