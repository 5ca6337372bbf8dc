/*
 * Reads server answer fields for display without throwing: a non-object or mismatched type gives
 * false, empty text or none.
 */
#include "utils/json_fields.h"

namespace veyra {

bool jsonFlag(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

QString jsonText(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return {};
    if (found->is_string())
        return json::toQString(*found);
    // Other types become compact JSON text: 12 shows as "12", true as "true".
    return QString::fromUtf8(json::dump(*found));
}

std::optional<QString> nonEmptyText(const Json &object, const char *key)
{
    std::optional<QString> text = json::lenientString(object, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace veyra
