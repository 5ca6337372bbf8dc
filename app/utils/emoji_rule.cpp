#include "utils/emoji_rule.h"

#include <bitset>
#include <unicode/uchar.h>

namespace veyra {

namespace {

constexpr char32_t kPresentationSelector = 0xFE0F;
constexpr char32_t kKeycapMark = 0x20E3;

bool has(char32_t c, UProperty property)
{
    return u_hasBinaryProperty(UChar32(c), property);
}

// Whether the code point may be drawn as emoji. The basic plane, where nearly every character of a
// text lies, is told by a table made from the same data once, so that reading a long text costs
// no more than a lookup per character.
bool isEmojiCharacter(char32_t c)
{
    static const std::bitset<0x10000> basic = [] {
        std::bitset<0x10000> table;
        for (char32_t each = 0; each < 0x10000; ++each)
            table[each] = has(each, UCHAR_EMOJI);
        return table;
    }();
    return c < 0x10000 ? basic[c] : has(c, UCHAR_EMOJI);
}

bool isTag(char32_t c)
{
    return ublock_getCode(UChar32(c)) == UBLOCK_TAGS;
}

} // namespace

char32_t codePointAt(QStringView text, qsizetype at, int *units)
{
    const QChar first = text.at(at);
    if (first.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(first, text.at(at + 1));
    }
    *units = 1;
    return first.unicode();
}

qsizetype emojiAt(QStringView text, qsizetype at)
{
    if (at >= text.size() || text.at(at).isLowSurrogate())
        return 0;
    int units = 1;
    const char32_t base = codePointAt(text, at, &units);
    if (!isEmojiCharacter(base))
        return 0;
    qsizetype end = at + units;
    char32_t next = 0;
    const auto peek = [&] { next = end < text.size() ? codePointAt(text, end, &units) : 0; };
    peek();
    if (has(base, UCHAR_REGIONAL_INDICATOR)) {
        // A flag is a pair of them; a letter without its pair is drawn alone.
        return (has(next, UCHAR_REGIONAL_INDICATOR) ? end + units : end) - at;
    }
    // What follows a code point that may be drawn either way has it drawn as emoji.
    bool shown = has(base, UCHAR_EMOJI_PRESENTATION);
    const auto take = [&] {
        shown = true;
        end += units;
        peek();
    };
    if (has(base, UCHAR_EMOJI_MODIFIER_BASE) && has(next, UCHAR_EMOJI_MODIFIER))
        take();
    if (next == kPresentationSelector)
        take();
    if (next == kKeycapMark)
        take();
    while (isTag(next))
        take();
    return shown ? end - at : 0;
}

qsizetype emojiIn(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = emojiAt(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        for (const qsizetype end = at + length; at < end; ++at)
            count += text.at(at).isLowSurrogate() ? 0 : 1;
    }
    return count;
}

} // namespace veyra
