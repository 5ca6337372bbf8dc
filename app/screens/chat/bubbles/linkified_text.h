#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace veyra {

struct TextCut;

// One marked range of a message text: a link (with its target) or an @-mention (without).
struct LinkToken
{
    int start = 0; // first character
    int end = 0; // one past the last
    std::optional<QString> url;

    bool operator==(const LinkToken &) const = default;
};

// The links and mentions of a text, ordered by start, none overlapping: where two overlap the
// earlier one wins. A link is "http://" or "https://" up to the first white space or CJK
// ideograph; a mention is an "@" not inside a word of an e-mail address, up to the next "@",
// white space or punctuation mark, with at least one character after the "@". Link targets come
// only from these matches.
QList<LinkToken> linkTokens(const QString &text);
// Those of a text shown cut (what `cut` kept of `whole`, then its marker), found in the kept part
// alone, so none takes the marker in. A link the cut ends is one only where the whole text ends it
// there too: else its address is not all shown.
QList<LinkToken> linkTokens(const TextCut &cut, QStringView whole);

} // namespace veyra
