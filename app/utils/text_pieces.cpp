#include "utils/text_pieces.h"

#include "utils/emoji_rule.h"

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

// What a character adds to a line's length: nothing for what joins, marks or styles the one before
// it.
enum class Width
{
    None,
    Narrow,
    Wide,
};

// What a character costs to lay out, how wide it runs and whether a line may end after it as after
// a blank. Letters and ideographs, nearly every character of a text, are told without a lookup of
// their properties.
struct CharClass
{
    int cost = 1;
    Width width = Width::Narrow;
    bool blank = false;
};

CharClass lookedUpClassOf(char32_t c)
{
    const bool joins = QChar::isMark(c) || QChar::category(c) == QChar::Other_Format;
    const Width width = joins ? Width::None : c >= 0x2E80 ? Width::Wide : Width::Narrow;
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

// What of an emoji a code point is: none, its first code point or one after it.
enum class EmojiPart
{
    None,
    First,
    Rest,
};

// An emoji costs as one picture, however many code points it takes (a selector, a skin tone, a
// keycap's mark, a flag's second letter, tags), and runs as wide as one ideograph. Each emoji of a
// joiner chain costs as one of its own (EmojiCount::separate).
inline CharClass classOf(char32_t c, EmojiPart part)
{
    switch (part) {
    case EmojiPart::None:
        return classOf(c);
    case EmojiPart::First:
        return { int(kEmojiLayoutCost), Width::Wide, false };
    case EmojiPart::Rest:
        return { 1, Width::None, false };
    }
    return classOf(c);
}

// Tells the emoji of a text read in order, one code point after another.
class EmojiReader
{
public:
    explicit EmojiReader(QStringView text)
        : m_text(text)
    { }

    // What of an emoji the code point at `at` is, past the one read before.
    EmojiPart partAt(qsizetype at)
    {
        if (at < m_emojiEnd)
            return EmojiPart::Rest;
        // The emoji ahead are looked for a stretch at a time: a reader stops where its piece does.
        if (at >= m_lookedUntil) {
            const qsizetype to = std::min(m_text.size(), at + kStretch);
            m_nextEmoji = nextEmoji(m_text, at, to);
            m_lookedUntil = std::min(m_nextEmoji + 1, to);
        }
        if (at != m_nextEmoji)
            return EmojiPart::None;
        m_emojiEnd = at + emojiAt(m_text, at);
        return EmojiPart::First;
    }

private:
    static constexpr qsizetype kStretch = 256;

    QStringView m_text;
    qsizetype m_emojiEnd = 0;
    qsizetype m_nextEmoji = -1;
    qsizetype m_lookedUntil = 0;
};

} // namespace

qsizetype textPieceEnd(const QString &text, qsizetype start, qsizetype units, qsizetype costLimit)
{
    const QChar *data = text.constData();
    const qsizetype size = text.size();
    qsizetype at = start;
    qsizetype cost = 0;
    qsizetype lastBreak = -1;
    qsizetype lastSentence = -1;
    qsizetype lastBlank = -1;
    EmojiReader emoji(text);
    while (at < size) {
        int length = 1;
        const char32_t c = codePointAt(text, at, &length);
        const CharClass kind = classOf(c, emoji.partAt(at));
        if (at > start && (at + length - start > units || cost + kind.cost > costLimit))
            break;
        cost += kind.cost;
        at += length;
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

namespace {

QList<TextPiece::Run> runsOf(QStringView piece)
{
    QList<TextPiece::Run> runs { TextPiece::Run {} };
    const QChar *data = piece.data();
    const qsizetype size = piece.size();
    EmojiReader emoji(piece);
    for (qsizetype at = 0; at < size;) {
        int units = 1;
        const char32_t c = codePointAt(piece, at, &units);
        const Width width = classOf(c, emoji.partAt(at)).width;
        at += units;
        if (isLineBreak(c)) {
            if (c == u'\r' && at < size && data[at] == u'\n')
                ++at;
            runs.append(TextPiece::Run {});
            continue;
        }
        switch (width) {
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

QList<TextPiece> textPieces(const QString &text, qsizetype units, qsizetype cost)
{
    QList<TextPiece> pieces;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = textPieceEnd(text, start, units, cost);
        TextPiece piece { start, end - start, {} };
        piece.runs = runsOf(pieceText(text, piece));
        pieces.append(piece);
        start = end;
    }
    return pieces;
}

} // namespace veyra
