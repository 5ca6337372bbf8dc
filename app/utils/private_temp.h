#pragma once

#include <QString>

#include <optional>

namespace veyra {

// The temporary folder for files the program writes for itself (sounds, scripts, downloads).
// Windows gives every user a temporary folder of their own. Elsewhere the system's temporary folder
// is shared, so the answer is a folder below it that only this user can enter (mode 0700, owned by
// this user, not a link); none when such a folder cannot be had, and then callers write nothing.
std::optional<QString> privateTempFolder();

} // namespace veyra
