#pragma once

#include "utils/json.h"

#include <QByteArray>
#include <QString>

#include <utility>

namespace veyra::test {

// The key named by the DecodeError that `decode` throws; "<decoded>" when it throws none.
template<typename Decode> QString decodeErrorKey(Decode &&decode)
{
    try {
        std::forward<Decode>(decode)();
    } catch (const DecodeError &error) {
        return error.key();
    }
    return QStringLiteral("<decoded>");
}

// A JSON document written in a test; a typo stops the test at once.
inline Json doc(const QByteArray &text)
{
    auto parsed = json::parse(text);
    if (!parsed)
        qFatal("test JSON does not parse: %s", text.constData());
    return *parsed;
}

} // namespace veyra::test
