#pragma once

// The profile's lock on Windows: the lock file held open with no sharing, so that every other
// open of it fails while this process runs. Win32 and the standard library only, so this compiles
// on its own with a Windows cross compiler.

#include <string>

namespace veyra::win32 {

struct FileLock
{
    enum class Outcome
    {
        Taken,
        Held, // another process has the file open
        Failed,
    };
    enum class Cause
    {
        None,
        DiskFull,
        NoPermission,
        ReadOnly,
        Other,
    };
    Outcome outcome = Outcome::Failed;
    // Open while the lock is held; give it back with `releaseFileLock`.
    void *handle = nullptr;
    // Why the folder cannot be written (the lock was taken reading only) or why no lock was had.
    Cause cause = Cause::None;
    std::wstring error;
};

FileLock takeFileLock(const std::wstring &path);
void releaseFileLock(void *handle);

} // namespace veyra::win32
