#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

namespace veyra {

// Readers of the fields of server answers that pages show as they are, whatever came.

// A flag: set only by the JSON literal true.
bool jsonFlag(const Json &object, const char *key);
// A value shown as text whatever its JSON type; absent or null give the empty text.
QString jsonText(const Json &object, const char *key);
// A text value that is present and not empty, else none.
std::optional<QString> nonEmptyText(const Json &object, const char *key);

} // namespace veyra
