#include "utils/json_list.h"

#include <QChar>

namespace veyra::json {

bool listLongerThan(const QByteArray &bytes, qsizetype limit)
{
    qsizetype start = 0;
    while (start < bytes.size() && QChar::isSpace(uchar(bytes.at(start))))
        ++start;
    if (start == bytes.size() || bytes.at(start) != '[')
        return false;
    // Entries are counted where one begins at the list's own level: its first character, or a
    // comma between two.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    bool awaitingEntry = true;
    qsizetype entries = 0;
    for (qsizetype i = start + 1; i < bytes.size(); ++i) {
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

} // namespace veyra::json
