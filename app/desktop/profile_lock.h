#pragma once

#include <QString>

#include <optional>

namespace veyra {

// Why the profile's folder cannot be used fully, as the system gave it.
struct ProfileFolderProblem
{
    enum class Cause
    {
        DiskFull,
        NoPermission,
        ReadOnly, // the folder lies on a read-only file system
        NoLocks, // the file system refuses file locks, so a second process is not kept out
        Other,
    };
    Cause cause = Cause::Other;
    // The path and the system's own words.
    QString detail;

    // The cause of a C library error number (errno).
    static Cause causeOfErrno(int error);

    bool operator==(const ProfileFolderProblem &) const = default;
};

// One process per profile: a lock file in the profile's folder, taken before anything reads or
// writes the profile and held for the life of the process. Whether another process holds it is
// the system's file lock alone: a lock file no running process holds is taken over whatever its
// content (empty after a power cut, written on another machine) or its mode, and a folder that
// cannot be written or a file system without locks never counts as a running process. A link or
// a folder in its place is removed or moved aside, never followed. UI thread only.
class ProfileLock
{
public:
    ProfileLock() = delete;

    // False when another running process holds the lock; true when this process holds it now,
    // or when the start goes on without it (`problem` says why).
    static bool tryTake();
    // What keeps the profile's folder from being written or locked, found when the lock was
    // taken; none when the folder serves.
    static const std::optional<ProfileFolderProblem> &problem();
    // The per-user support folder unless tests name another; a lock held in the old folder is
    // let go.
    static void useFolder(QString folder);
    static QString filePath();
};

} // namespace veyra
