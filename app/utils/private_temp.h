#pragma once

#include <QString>

#include <optional>

namespace veyra {

// The folder for files the program writes for itself (sounds, scripts, the hand-off key,
// downloads, caches). Windows gives every user a temporary folder of their own. Elsewhere the
// system's temporary folder is shared, where any account may make a name first, so the folder is
// made below this user's runtime folder ($XDG_RUNTIME_DIR) as "veyra", else below the user's
// cache folder as "veyra" (made the owner's alone when it is not there yet), else in the home
// folder as ".veyra", else in the profile's folder as "private"; mode 0700. A base or a folder
// that is not this user's own (another owner, writable by others, a link) is never used, and
// nothing in the folder that another account made is left in it. The profile's folder, the last
// place, has a way out: a profile folder that is a link of the user's own is taken as the folder
// it names, and whatever stands at "private" and cannot serve (a file, a link, a folder of another
// account's or holding what cannot be removed) is moved aside and the folder made anew. None when
// no such folder can be had, and then callers write nothing.
std::optional<QString> privateTempFolder();

} // namespace veyra
