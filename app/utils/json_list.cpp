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

// What a pass over the list opening at `open` found.
struct ListScan
{
    // Where the entries past `limit` begin: the comma before the first of them (just inside the
    // bracket when `limit` is 0); -1 when the list holds no more.
    qsizetype pastLimit = -1;
    // The list's closing bracket; -1 when the pass stopped before it or the text ends first.
    qsizetype close = -1;
};

// Reads the list opening at `open`, to its end only when `toTheEnd`, otherwise no further than
// the entry past `limit`.
ListScan scanList(const QByteArray &bytes, qsizetype open, qsizetype limit, bool toTheEnd)
{
    // Entries are counted where one begins at the list's own level: its first character, or a
    // comma between two.
    ListScan scan;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    bool awaitingEntry = true;
    qsizetype entries = 0;
    qsizetype entryOpening = open + 1;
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
        if (depth == 0 && c == ']') {
            scan.close = i;
            return scan;
        }
        if (depth == 0 && c == ',') {
            awaitingEntry = true;
            entryOpening = i;
            continue;
        }
        if (depth == 0 && awaitingEntry) {
            awaitingEntry = false;
            if (++entries > limit && scan.pastLimit < 0) {
                scan.pastLimit = entryOpening;
                if (!toTheEnd)
                    return scan;
            }
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            ++depth;
        else if (c == ']' || c == '}')
            --depth;
    }
    return scan;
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

// Where the list the text is (or its member of that name) opens; -1 when it is no such list.
qsizetype listOpening(const QByteArray &bytes, QByteArrayView member)
{
    // Both parsers pass over a byte-order mark that opens the text.
    const qsizetype opening = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype start = skipBlanks(bytes, opening);
    if (start < bytes.size() && !member.isEmpty() && bytes.at(start) == '{')
        start = memberValue(bytes, start, member);
    else if (!member.isEmpty())
        return -1;
    if (start < 0 || start >= bytes.size() || bytes.at(start) != '[')
        return -1;
    return start;
}

} // namespace

bool listLongerThan(const QByteArray &bytes, qsizetype limit, QByteArrayView member)
{
    const qsizetype open = listOpening(bytes, member);
    return open >= 0 && scanList(bytes, open, limit, false).pastLimit >= 0;
}

bool keepFirstEntries(QByteArray &bytes, qsizetype limit, QByteArrayView member)
{
    const qsizetype open = listOpening(bytes, member);
    if (open < 0)
        return false;
    const ListScan scan = scanList(bytes, open, limit, true);
    if (scan.pastLimit < 0)
        return false;
    if (scan.close < 0)
        bytes.truncate(scan.pastLimit);
    else
        bytes.remove(scan.pastLimit, scan.close - scan.pastLimit);
    return true;
}

} // namespace veyra::json
