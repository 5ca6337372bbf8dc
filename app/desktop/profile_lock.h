#pragma once

#include <QString>

#include <optional>

namespace veyra {

// One process per profile: a lock file in the profile's folder, taken before anything reads or
// writes the profile and held for the life of the process. A lock that no running process holds
// (its process ended, the file is empty after a power cut, it was written on another machine) is
// taken over; a link or a folder in its place is removed or moved aside, never followed. UI
// thread only.
class ProfileLock
{
public:
    ProfileLock() = delete;

    // False when another running process holds the lock; true when this process holds it now,
    // or when no lock can be made in the folder at all (a start is not refused for that: the
    // preference store then reports its own failure).
    static bool tryTake();
    // Why the lock could not be made, when `tryTake` let the start go on without it.
    static const std::optional<QString> &failure();
    // The per-user support folder unless tests name another; a lock held in the old folder is
    // let go.
    static void useFolder(QString folder);
    static QString filePath();
};

} // namespace veyra
