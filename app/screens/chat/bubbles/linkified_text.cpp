/*
 * Finds the links and @-mentions in a message's text as character ranges for the bubble to mark.
 * Links come from one regular expression; mentions are scanned by hand, skipping any "@" inside a
 * link or bound to the word before it. Both are then sorted by start, and any range that overlaps
 * an earlier one is dropped. The second overload runs this on a cut text and drops a trailing link
 * the cut may have shortened.
 */
#include "screens/chat/bubbles/linkified_text.h"

#include "utils/text_cut.h"

#include <QRegularExpression>

#include <algorithm>

namespace veyra {

namespace {

// Characters before an "@" that make it part of a word, as in an e-mail address.
bool bindsAt(QChar before)
{
    // A non-ASCII character before the "@" never binds, so in "你好@bob" "@bob" is a mention.
    if (before.unicode() > 127)
        return false;
    return before.isLetterOrNumber() || QStringView(u"%+._-").contains(before);
}

// Where a link's address ends: white space or a CJK unified ideograph.
bool endsLink(QChar c)
{
    return c.isSpace() || (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF);
}

bool endsMention(QChar c)
{
    // ASCII and full-width punctuation, brackets and quotes all stop a mention.
    static const QString stops = QStringLiteral("，,。.!！?？:：;；、）)]】}>》\"'”’");
    return c == QLatin1Char('@') || c.isSpace() || stops.contains(c);
}

} // namespace

QList<LinkToken> linkTokens(const QString &text)
{
    // The class excluded is the one endsLink() tells.
    static const QRegularExpression linkPattern(
        QStringLiteral("https?://[^\\s\\x{4e00}-\\x{9fff}]+"),
        QRegularExpression::UseUnicodePropertiesOption);
    QList<LinkToken> found;
    for (auto it = linkPattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        found.append({ int(match.capturedStart()), int(match.capturedEnd()), match.captured() });
    }
    // A copy made before any mention is added, so insideLink checks links alone.
    const QList<LinkToken> links = found;
    const auto insideLink = [&links](int i) {
        return std::any_of(links.cbegin(), links.cend(),
            [i](const LinkToken &link) { return link.start <= i && i < link.end; });
    };
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('@'))
            continue;
        if ((i > 0 && bindsAt(text.at(i - 1))) || insideLink(i))
            continue;
        int end = i + 1;
        while (end < text.size() && !endsMention(text.at(end)))
            ++end;
        // A lone "@", or one followed at once by a stop such as another "@", makes no mention.
        if (end > i + 1)
            found.append({ i, end, std::nullopt });
    }
    std::stable_sort(found.begin(), found.end(),
        [](const LinkToken &a, const LinkToken &b) { return a.start < b.start; });
    QList<LinkToken> kept;
    int position = 0;
    for (const LinkToken &token : found) {
        if (token.start < position)
            continue;
        kept.append(token);
        position = token.end;
    }
    return kept;
}

QList<LinkToken> linkTokens(const TextCut &cut, QStringView whole)
{
    QList<LinkToken> tokens = linkTokens(cut.kept);
    const int kept = int(cut.kept.size());
    // Tokens stay as found when nothing was cut, or when the whole text ends a link right where
    // the cut falls.
    if (!cut.cut || (kept < whole.size() && endsLink(whole.at(kept))))
        return tokens;
    // Only a link ending exactly at the cut is removed; a mention there stays.
    tokens.removeIf([kept](const LinkToken &token) { return token.url && token.end == kept; });
    return tokens;
}

} // namespace veyra
