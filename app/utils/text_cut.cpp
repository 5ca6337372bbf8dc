#include "utils/text_cut.h"

#include "utils/emoji_rule.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace veyra {

namespace {

constexpr char16_t kJoiner = 0x200D;

// How many units of a character too long to be one a cut keeps: as many of its code points as
// fit within `units`, ending before its last joiner there when it has one (so a joiner chain
// keeps whole emoji), and its first code point at least.
qsizetype keptOfLongCharacter(QStringView character, qsizetype units)
{
    units = std::min(units, character.size());
    const qsizetype joiner = character.left(units + 1).lastIndexOf(QChar(kJoiner));
    if (joiner > 0)
        return joiner;
    const qsizetype first = character.front().isHighSurrogate() && character.size() > 1 ? 2 : 1;
    if (units <= first)
        return first;
    return character.at(units - 1).isHighSurrogate() ? units - 1 : units;
}

// Where the text's first `lines` lines end, when anything follows them, within `units`.
qsizetype endOfLines(const QString &text, qsizetype units, int lines)
{
    const auto breaksLine = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
    };
    const qsizetype end = std::min(text.size(), units);
    int breaks = 0;
    for (qsizetype i = 0; i < end; ++i) {
        // A CR LF breaks once, at its LF.
        if (!breaksLine(text.at(i))
            || (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n'))
            continue;
        // The break that ends the last line drops nothing when nothing follows it.
        if (++breaks == lines && i + 1 < text.size())
            return text.at(i) == u'\n' && i > 0 && text.at(i - 1) == u'\r' ? i - 1 : i;
    }
    return end;
}

} // namespace

QString TextCut::shown() const
{
    return cut ? kept + QStringLiteral("…") : kept;
}

qsizetype TextCut::layoutCost() const
{
    return kept.size() + separateEmoji * (kEmojiLayoutCost - 1);
}

std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

TextCut cutWithin(QStringView text, qsizetype units, qsizetype emoji)
{
    // Whether a boundary falls at a place is told by what comes before it and by the one code
    // point after it; a character reaching the end of what is read is longer than a character
    // may be. So that much of the text is enough.
    TextCut cut;
    if (units <= 0) {
        cut.cut = !text.isEmpty();
        return cut;
    }
    const QStringView read = text.left(units + kCharacterLimit + 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, read);
    qsizetype start = 0;
    while (start < read.size()) {
        const qsizetype next = finder.toNextBoundary();
        const QStringView character = read.mid(start, next - start);
        if (character.size() > kCharacterLimit) {
            qsizetype kept = start < units
                ? keptOfLongCharacter(character, std::min(kCharacterLimit, units - start))
                : 0;
            // Within the bound on emoji too: each step back drops what follows the last joiner
            // kept, and the first of them stays when nothing comes before.
            while (cut.emoji + emojiIn(character.left(kept)) > emoji) {
                const qsizetype joiner = character.left(kept).lastIndexOf(QChar(kJoiner));
                if (joiner <= 0) {
                    if (start > 0)
                        kept = 0;
                    break;
                }
                kept = joiner;
            }
            const EmojiCount keptEmoji = emojiCountIn(character.left(kept));
            cut.emoji += keptEmoji.shown;
            cut.separateEmoji += keptEmoji.separate;
            cut.kept = read.left(start + kept).toString();
            cut.cut = true;
            return cut;
        }
        const EmojiCount characterEmoji = emojiCountIn(character);
        if (start > 0 && (next > units || cut.emoji + characterEmoji.shown > emoji))
            break;
        cut.emoji += characterEmoji.shown;
        cut.separateEmoji += characterEmoji.separate;
        start = next;
    }
    cut.cut = start < text.size();
    cut.kept = text.left(start).toString();
    return cut;
}

QString cutPreview(const QString &text, qsizetype units, const QString &marker)
{
    const TextCut cut = cutWithin(text, units, units);
    return cut.cut ? cut.kept + marker : cut.kept;
}

QString firstCharacter(QStringView text)
{
    return cutWithin(text, 1, 1).kept;
}

QString oneLine(const QString &text)
{
    return fewLines(text, 1);
}

QString fewLines(const QString &text, int lines)
{
    lines = std::max(1, lines);
    return cutWithin(text, kOneLineLimit * lines, kOneLineEmojiLimit * lines).shown();
}

QString linesWithin(const QString &text, int lines)
{
    lines = std::max(1, lines);
    return cutWithin(
        text, endOfLines(text, kOneLineLimit * lines, lines), kOneLineEmojiLimit * lines)
        .shown();
}

QString leftWithin(const QString &text, qsizetype units)
{
    return cutWithin(text, units, units).kept;
}

TextCut shownCut(const QString &text, qsizetype units)
{
    return cutWithin(text, endOfLines(text, units, kShownLineLimit), kShownEmojiLimit);
}

QString shownText(const QString &text, qsizetype units)
{
    return shownCut(text, units).shown();
}

QString withBreaksAsBlanks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

QString withLayoutLineBreaks(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            text[i] = QChar(0x200B); // the break is the \n that follows
        else if (text[i] == u'\n' || text[i] == u'\r')
            text[i] = QChar::LineSeparator;
    }
    return text;
}

int characterCount(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString leftCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

} // namespace veyra
