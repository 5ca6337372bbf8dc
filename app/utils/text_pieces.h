#pragma once

#include <QList>
#include <QString>

namespace veyra {

// A page that shows a text whole cannot lay it out at once: a text from elsewhere may be a million
// characters in one paragraph, and colour emoji cost a couple of hundred times what letters cost
// to lay out. It lays the text out a piece at a time instead, only the pieces in sight.
//
// One piece of such a text: consecutive, the pieces hold all of it. A piece ends after a line
// break where one lies within its reach, else after the end of a sentence or a blank, else between
// two characters as the user sees them; a character longer than a piece (a letter under thousands
// of combining marks, a chain of joined emoji) is cut between its code points. A piece that ends
// inside a paragraph starts the next piece on a line of its own.
struct TextPiece
{
    // How long one paragraph of the piece runs on one line, counted in characters of two widths:
    // narrow (letters, digits, most scripts) and wide (ideographs, kana, hangul, emoji). Enough to
    // tell the piece's height at a width before it is laid out.
    struct Run
    {
        int narrow = 0;
        int wide = 0;

        bool operator==(const Run &) const = default;
    };

    qsizetype start = 0;
    qsizetype length = 0;
    // One run per line the piece starts: its paragraphs, the last one ending where the piece ends.
    QList<Run> runs;

    bool operator==(const TextPiece &) const = default;
};

// What a piece may hold: UTF-16 units, and the cost of laying them out counted in letters. An emoji
// counts as kEmojiLayoutCost letters (utils/emoji_rule.h), each of a joiner chain's as one, a
// combining mark or a letter of a script that is shaped (Arabic, Devanagari, Thai, …) as
// kShapedCost.
inline constexpr qsizetype kPieceUnits = 4000;
inline constexpr qsizetype kPieceCost = 28000;
inline constexpr int kShapedCost = 8;

// The text cut into pieces; none for an empty text. It reads the text once. A piece holds at most
// `units` UTF-16 units and `cost` letters' worth of laying out.
QList<TextPiece> textPieces(
    const QString &text, qsizetype units = kPieceUnits, qsizetype cost = kPieceCost);

// Where the piece of the text that starts at `start` ends, as textPieces() ends it.
qsizetype textPieceEnd(const QString &text, qsizetype start, qsizetype units, qsizetype cost);

// The piece's text as it is laid out: the line break that ends it, if any, left off (it is what
// ends the piece's last line).
QStringView pieceText(const QString &text, const TextPiece &piece);

} // namespace veyra
