/*
 * Parses an ISO 8601 time, with or without milliseconds, as local time; empty, absent or invalid
 * text yields nothing.
 */
#include "utils/iso_time.h"

namespace veyra {

std::optional<QDateTime> parseIsoLocal(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

} // namespace veyra
