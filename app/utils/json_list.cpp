#include "utils/json_list.h"

#include <QString>

#include <optional>
#include <string>

namespace veyra::json {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipBlanks(const QByteArray &bytes, qsizetype at)
{
    while (at < bytes.size() && isBlank(bytes.at(at)))
        ++at;
    return at;
}

std::optional<char16_t> hexUnitAt(QByteArrayView text, qsizetype at)
{
    if (at + 4 > text.size())
        return std::nullopt;
    char16_t unit = 0;
    for (const char digit : text.sliced(at, 4)) {
        const int value = QByteArrayView("0123456789abcdefABCDEF").indexOf(digit);
        if (value < 0)
            return std::nullopt;
        unit = char16_t(unit * 16 + (value < 16 ? value : value - 6));
    }
    return unit;
}

// A member name as the parsers read it, its escapes resolved, so "it\u0065ms" is "items".
QString nameRead(QByteArrayView raw)
{
    QString name;
    qsizetype plainFrom = 0;
    qsizetype i = 0;
    while (i < raw.size()) {
        if (raw.at(i) != '\\' || i + 1 >= raw.size()) {
            ++i;
            continue;
        }
        name += QString::fromUtf8(raw.sliced(plainFrom, i - plainFrom));
        const char kind = raw.at(i + 1);
        i += 2;
        if (kind == 'u') {
            const std::optional<char16_t> unit = hexUnitAt(raw, i);
            name += unit ? QChar(*unit) : QChar(QChar::ReplacementCharacter);
            i += unit ? 4 : 0;
        } else {
            constexpr char kEscaped[] = "bfnrt";
            constexpr char kMeant[] = "\b\f\n\r\t";
            const char *known = std::char_traits<char>::find(kEscaped, 5, kind);
            name += QLatin1Char(known ? kMeant[known - kEscaped] : kind);
        }
        plainFrom = i;
    }
    return name + QString::fromUtf8(raw.sliced(plainFrom));
}

// Whether the list opening at `open` holds more than `limit` entries.
bool entriesOver(const QByteArray &bytes, qsizetype open, qsizetype limit)
{
    // Entries are counted where one begins at the list's own level: its first character, or a
    // comma between two.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    bool awaitingEntry = true;
    qsizetype entries = 0;
    for (qsizetype i = open + 1; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (isBlank(c))
            continue;
        if (depth == 0 && c == ']')
            return false;
        if (depth == 0 && c == ',') {
            awaitingEntry = true;
            continue;
        }
        if (depth == 0 && awaitingEntry) {
            awaitingEntry = false;
            if (++entries > limit)
                return true;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            ++depth;
        else if (c == ']' || c == '}')
            --depth;
    }
    return false;
}

// Where the value of the object's own member of that name begins, or -1 when it has none. Names
// are compared as read, escapes resolved, and the first of a repeated name is taken, as the
// parsers take it.
qsizetype memberValue(const QByteArray &bytes, qsizetype open, QByteArrayView member)
{
    const QString wanted = QString::fromUtf8(member);
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    bool awaitingName = true;
    qsizetype nameStart = -1;
    for (qsizetype i = open + 1; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
                if (nameStart < 0)
                    continue;
                const QByteArrayView name = QByteArrayView(bytes).sliced(nameStart, i - nameStart);
                const bool named = name.contains('\\') ? nameRead(name) == wanted : name == member;
                nameStart = -1;
                qsizetype at = skipBlanks(bytes, i + 1);
                if (at >= bytes.size() || bytes.at(at) != ':')
                    return -1;
                at = skipBlanks(bytes, at + 1);
                if (named)
                    return at;
                i = at - 1;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            if (depth == 0 && awaitingName) {
                awaitingName = false;
                nameStart = i + 1;
            }
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth < 0)
                return -1;
        } else if (c == ',' && depth == 0) {
            awaitingName = true;
        }
    }
    return -1;
}

} // namespace

bool listLongerThan(const QByteArray &bytes, qsizetype limit, QByteArrayView member)
{
    // Both parsers pass over a byte-order mark that opens the text.
    const qsizetype opening = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype start = skipBlanks(bytes, opening);
    if (start < bytes.size() && !member.isEmpty() && bytes.at(start) == '{')
        start = memberValue(bytes, start, member);
    else if (!member.isEmpty())
        return false;
    if (start < 0 || start >= bytes.size() || bytes.at(start) != '[')
        return false;
    return entriesOver(bytes, start, limit);
}

} // namespace veyra::json
