#include "utils/json_list.h"

#include <QChar>

namespace veyra::json {

namespace {

qsizetype skipBlanks(const QByteArray &bytes, qsizetype at)
{
    while (at < bytes.size() && QChar::isSpace(uchar(bytes.at(at))))
        ++at;
    return at;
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
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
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

// Where the value of the object's own member of that name begins, or -1 when it has none. Member
// names are compared as written, escapes unread: the names looked for are plain.
qsizetype memberValue(const QByteArray &bytes, qsizetype open, QByteArrayView member)
{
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
                const bool named = QByteArrayView(bytes).sliced(nameStart, i - nameStart) == member;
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
    qsizetype start = skipBlanks(bytes, 0);
    if (start < bytes.size() && !member.isEmpty() && bytes.at(start) == '{')
        start = memberValue(bytes, start, member);
    else if (!member.isEmpty())
        return false;
    if (start < 0 || start >= bytes.size() || bytes.at(start) != '[')
        return false;
    return entriesOver(bytes, start, limit);
}

} // namespace veyra::json
