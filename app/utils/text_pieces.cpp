#include "utils/text_pieces.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace veyra {

namespace {

bool isLineBreak(char32_t c)
{
    return c == u'\n' || c == u'\r' || c == char32_t(QChar::LineSeparator)
        || c == char32_t(QChar::ParagraphSeparator);
}

bool endsSentence(char32_t c)
{
    switch (c) {
    case u'.':
    case u'!':
    case u'?':
    case u';':
    case u'。':
    case u'！':
    case u'？':
    case u'；':
    case u'…':
        return true;
    default:
        return false;
    }
}

// Drawn from the colour emoji font: symbols, pictographs, flags and what joins or styles them.
bool emojiLike(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2300 && c <= 0x23FF)
        || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) || c == 0x200D
        || c == 0x20E3 || c == 0xFE0F || (c >= 0xE0020 && c <= 0xE007F) || c == 0x3030
        || c == 0x303D || c == 0x3297 || c == 0x3299;
}

// What a character adds to a line's length: nothing for what joins, marks or styles the one before
// it (a flag's two letters count as two, a little more than what they show).
enum class Width
{
    None,
    Narrow,
    Wide,
};

// What a character costs to lay out, how wide it runs and whether a line may end after it as after
// a blank. Letters and ideographs, nearly every character of a text, are told without a lookup.
struct CharClass
{
    int cost = 1;
    Width width = Width::Narrow;
    bool blank = false;
};

CharClass lookedUpClassOf(char32_t c)
{
    const bool joins = QChar::isMark(c) || QChar::category(c) == QChar::Other_Format
        || (c >= 0x1F3FB && c <= 0x1F3FF);
    const Width width = joins         ? Width::None
        : c >= 0x2E80 || emojiLike(c) ? Width::Wide
                                      : Width::Narrow;
    if (emojiLike(c))
        return { kEmojiCost, width, false };
    const bool shaped = QChar::isMark(c) || (c >= 0x0590 && c < 0x1100);
    return { shaped ? kShapedCost : 1, width, QChar::isSpace(c) };
}

inline CharClass classOf(char32_t c)
{
    if (c < 0x80)
        return { 1, c < 0x20 && c != u'\t' ? Width::None : Width::Narrow, c == u' ' || c == u'\t' };
    // Kana's two combining sound marks (U+3099, U+309A) are marks, looked up.
    if ((c >= 0x3001 && c <= 0x3029) || (c >= 0x3040 && c <= 0x3098) || (c >= 0x309B && c <= 0x30FF)
        || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3)
        || (c >= 0xFF01 && c <= 0xFF60))
        return { 1, Width::Wide, false };
    return lookedUpClassOf(c);
}

// The code point at `at` and its length in units; a lone surrogate stands for itself.
char32_t codePointAt(const QChar *text, qsizetype size, qsizetype at, int *units)
{
    const QChar first = text[at];
    if (first.isHighSurrogate() && at + 1 < size && text[at + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(first, text[at + 1]);
    }
    *units = 1;
    return first.unicode();
}

// Where a piece that starts at `start` ends: the end of the text, or what the piece can reach.
qsizetype pieceEnd(const QString &text, qsizetype start)
{
    const QChar *data = text.constData();
    const qsizetype size = text.size();
    qsizetype at = start;
    qsizetype cost = 0;
    qsizetype lastBreak = -1;
    qsizetype lastSentence = -1;
    qsizetype lastBlank = -1;
    while (at < size) {
        int units = 1;
        const char32_t c = codePointAt(data, size, at, &units);
        const CharClass kind = classOf(c);
        if (at > start && (at + units - start > kPieceUnits || cost + kind.cost > kPieceCost))
            break;
        cost += kind.cost;
        at += units;
        if (isLineBreak(c)) {
            // A CR LF breaks once, after its LF.
            if (c == u'\r' && at < size && data[at] == u'\n')
                ++at;
            lastBreak = at;
        } else if (endsSentence(c)) {
            lastSentence = at;
        } else if (kind.blank) {
            lastBlank = at;
        }
    }
    if (at >= size)
        return size;
    if (lastBreak > start)
        return lastBreak;
    // Past the middle of its reach, a piece ends where a line would end anyway.
    const qsizetype middle = start + (at - start) / 2;
    if (lastSentence > middle) {
        while (lastSentence < at && data[lastSentence] == u' ')
            ++lastSentence;
        return lastSentence;
    }
    if (lastBlank > middle)
        return lastBlank;
    // Between two characters as the user sees them; the code point after the cut is enough to
    // tell, and what precedes it starts at a piece's start, between two characters.
    const qsizetype window = std::min(size, at + 2) - start;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, data + start, window);
    finder.setPosition(at - start);
    if (finder.isAtBoundary())
        return at;
    const qsizetype before = finder.toPreviousBoundary();
    return before > 0 ? start + before : at;
}

QList<TextPiece::Run> runsOf(QStringView piece)
{
    QList<TextPiece::Run> runs { TextPiece::Run {} };
    const QChar *data = piece.data();
    const qsizetype size = piece.size();
    for (qsizetype at = 0; at < size;) {
        int units = 1;
        const char32_t c = codePointAt(data, size, at, &units);
        at += units;
        if (isLineBreak(c)) {
            if (c == u'\r' && at < size && data[at] == u'\n')
                ++at;
            runs.append(TextPiece::Run {});
            continue;
        }
        switch (classOf(c).width) {
        case Width::Wide:
            ++runs.last().wide;
            break;
        case Width::Narrow:
            ++runs.last().narrow;
            break;
        case Width::None:
            break;
        }
    }
    return runs;
}

} // namespace

QStringView pieceText(const QString &text, const TextPiece &piece)
{
    QStringView shown = QStringView(text).mid(piece.start, piece.length);
    if (!shown.isEmpty() && isLineBreak(shown.back().unicode())) {
        const bool crLf
            = shown.back() == u'\n' && shown.size() > 1 && shown.at(shown.size() - 2) == u'\r';
        shown.chop(crLf ? 2 : 1);
    }
    return shown;
}

QList<TextPiece> textPieces(const QString &text)
{
    QList<TextPiece> pieces;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = pieceEnd(text, start);
        TextPiece piece { start, end - start, {} };
        piece.runs = runsOf(pieceText(text, piece));
        pieces.append(piece);
        start = end;
    }
    return pieces;
}

} // namespace veyra
