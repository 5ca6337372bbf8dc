#include "utils/text_cut.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace veyra {

QString leftWholeCodePoints(const QString &text, qsizetype units)
{
    if (units <= 0)
        return {};
    if (units >= text.size())
        return text;
    if (text.at(units - 1).isHighSurrogate() && text.at(units).isLowSurrogate())
        --units;
    return text.left(units);
}

std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

QString leftWithin(const QString &text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    if (units <= 0)
        return {};
    // Whether the cut falls between two characters is told by what comes before it and by the
    // one code point after it: that much of the text is enough.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.left(units + 2));
    finder.setPosition(units);
    const qsizetype end = finder.isAtBoundary() ? units : finder.toPreviousBoundary();
    if (end <= 0)
        return leftWholeCodePoints(text, units);
    return text.left(end);
}

QString oneLine(const QString &text)
{
    return leftWithin(text, kOneLineLimit);
}

QString fewLines(const QString &text, int lines)
{
    return leftWithin(text, kOneLineLimit * std::max(1, lines));
}

QString shownText(const QString &text, qsizetype units)
{
    const auto breaksLine = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
    };
    qsizetype end = std::min(text.size(), units);
    int breaks = 0;
    for (qsizetype i = 0; i < end; ++i) {
        // A CR LF breaks once, at its LF.
        if (!breaksLine(text.at(i))
            || (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n'))
            continue;
        if (++breaks == kShownLineLimit) {
            end = text.at(i) == u'\n' && i > 0 && text.at(i - 1) == u'\r' ? i - 1 : i;
            break;
        }
    }
    if (end >= text.size())
        return text;
    return leftWithin(text, end) + QStringLiteral("…");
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

int characterCount(const QString &text)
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
