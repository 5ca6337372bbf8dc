#include "utils/emoji_rule.h"

#include <bitset>
#include <unicode/uchar.h>

namespace veyra {

namespace {

constexpr char32_t kPresentationSelector = 0xFE0F;
constexpr char32_t kKeycapMark = 0x20E3;
constexpr char16_t kZeroWidthJoiner = 0x200D;
// No emoji Unicode lists runs longer (a kiss of two people with skin tones takes 15 units): a
// longer chain is never looked up whole.
constexpr qsizetype kLongestListedEmoji = 32;

bool has(char32_t c, UProperty property)
{
    return u_hasBinaryProperty(UChar32(c), property);
}

// Which code points of the basic plane, where nearly every character of a text lies, may be drawn
// as emoji: a table made from the same data once, so that reading a long text costs a lookup a
// character.
using BasicPlaneTable = std::bitset<0x10000>;

const BasicPlaneTable &basicEmojiCharacters()
{
    static const BasicPlaneTable table = [] {
        BasicPlaneTable made;
        for (char32_t c = 0; c < 0x10000; ++c)
            made[c] = has(c, UCHAR_EMOJI);
        return made;
    }();
    return table;
}

bool isEmojiCharacter(const BasicPlaneTable &basic, char32_t c)
{
    return c < 0x10000 ? basic[c] : has(c, UCHAR_EMOJI);
}

bool isTag(char32_t c)
{
    return ublock_getCode(UChar32(c)) == UBLOCK_TAGS;
}

bool isListedEmoji(QStringView sequence)
{
    return u_stringHasBinaryProperty(reinterpret_cast<const UChar *>(sequence.utf16()),
        int32_t(sequence.size()), UCHAR_RGI_EMOJI);
}

// The length of the emoji as the user sees it that starts at `at`, an emoji starting there: the
// longest start of its joiner chain that Unicode lists as one emoji, as a font's ligatures take
// it, else the emoji alone.
qsizetype shownEmojiAt(QStringView text, qsizetype at)
{
    qsizetype shown = emojiAt(text, at);
    for (qsizetype end = at + shown; end < text.size() && text.at(end) == kZeroWidthJoiner;) {
        const qsizetype next = emojiAt(text, end + 1);
        end += 1 + next;
        if (next == 0 || end - at > kLongestListedEmoji)
            break;
        if (isListedEmoji(text.mid(at, end - at)))
            shown = end - at;
    }
    return shown;
}

} // namespace

qsizetype emojiAt(QStringView text, qsizetype at)
{
    if (at >= text.size() || text.at(at).isLowSurrogate())
        return 0;
    int units = 1;
    const char32_t base = codePointAt(text, at, &units);
    if (!isEmojiCharacter(basicEmojiCharacters(), base))
        return 0;
    qsizetype end = at + units;
    char32_t next = 0;
    const auto peek = [&] { next = end < text.size() ? codePointAt(text, end, &units) : 0; };
    peek();
    // A digit, a © or an arrow is drawn as text unless what follows asks otherwise: the selector,
    // a keycap's mark, or a skin tone or tags, which lie beyond the basic plane.
    if (next < 0x10000 && next != kPresentationSelector && next != kKeycapMark
        && !has(base, UCHAR_EMOJI_PRESENTATION))
        return 0;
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

qsizetype nextEmoji(QStringView text, qsizetype from, qsizetype to)
{
    const BasicPlaneTable &basic = basicEmojiCharacters();
    for (qsizetype at = from; at < to;) {
        int units = 1;
        const char32_t c = codePointAt(text, at, &units);
        if (isEmojiCharacter(basic, c) && emojiAt(text, at) > 0)
            return at;
        at += units;
    }
    return to;
}

EmojiCount emojiCountIn(QStringView text)
{
    EmojiCount count;
    qsizetype shownEnd = 0;
    for (qsizetype at = nextEmoji(text, 0, text.size()); at < text.size();
         at = nextEmoji(text, at, text.size())) {
        // What a chain's listed start took counts once.
        if (at >= shownEnd) {
            ++count.shown;
            shownEnd = at + shownEmojiAt(text, at);
        }
        ++count.separate;
        at += emojiAt(text, at);
    }
    return count;
}

qsizetype emojiIn(QStringView text)
{
    return emojiCountIn(text).shown;
}

} // namespace veyra
