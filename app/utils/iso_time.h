#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace veyra {

// An ISO-8601 date and time as local time: a time with a zone designator is converted, one
// without is taken as local. None for none, the empty text and anything that is not a valid time.
std::optional<QDateTime> parseIsoLocal(const std::optional<QString> &text);

} // namespace veyra
