#include "screens/chat/bubbles/linkified_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace veyra {

namespace {

// Characters before an "@" that make it part of a word, as in an e-mail address.
bool bindsAt(QChar before)
{
    if (before.unicode() > 127)
        return false;
    return before.isLetterOrNumber() || QStringView(u"%+._-").contains(before);
}

bool endsMention(QChar c)
{
    static const QString stops = QStringLiteral("，,。.!！?？:：;；、）)]】}>》\"'”’");
    return c == QLatin1Char('@') || c.isSpace() || stops.contains(c);
}

} // namespace

QList<LinkToken> linkTokens(const QString &text)
{
    static const QRegularExpression linkPattern(
        QStringLiteral("https?://[^\\s\\x{4e00}-\\x{9fff}]+"),
        QRegularExpression::UseUnicodePropertiesOption);
    QList<LinkToken> found;
    for (auto it = linkPattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        found.append({ int(match.capturedStart()), int(match.capturedEnd()), match.captured() });
    }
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

} // namespace veyra
