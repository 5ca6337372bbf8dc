#pragma once

#include <QString>

#include <optional>

namespace veyra {

// A folder of the temporary area that only the current user can enter, made on first use. On
// Windows the temporary folder is already the user's own; elsewhere it is shared, so a
// "veyra-<uid>" folder of mode 0700 is used, and refused when another user owns it or it is not
// a plain folder. nullopt when no such folder can be had.
std::optional<QString> privateTempFolder();

} // namespace veyra
