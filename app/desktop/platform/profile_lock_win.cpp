#include "desktop/platform/profile_lock_win.h"

#include "desktop/platform/system_message_win.h"

#include <windows.h>

namespace veyra::win32 {

namespace {

FileLock::Cause causeOf(DWORD code)
{
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FileLock::Cause::DiskFull;
    case ERROR_ACCESS_DENIED:
        return FileLock::Cause::NoPermission;
    case ERROR_WRITE_PROTECT:
        return FileLock::Cause::ReadOnly;
    default:
        return FileLock::Cause::Other;
    }
}

// No sharing at all: while the handle is open, any other open of the file fails with a sharing
// violation, whatever access it asks for, so the holder is the running process alone.
HANDLE openUnshared(const std::wstring &path, DWORD access, DWORD disposition)
{
    return CreateFileW(
        path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

FileLock takeFileLock(const std::wstring &path)
{
    HANDLE handle = openUnshared(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (handle != INVALID_HANDLE_VALUE)
        return { FileLock::Outcome::Taken, handle, FileLock::Cause::None, {} };
    const DWORD writing = GetLastError();
    if (writing == ERROR_SHARING_VIOLATION)
        return { FileLock::Outcome::Held, nullptr, FileLock::Cause::None, {} };
    // A read-only file, or a folder or disk that cannot be written: a file that is there is still
    // held by opening it for reading; one that is not there, nobody holds.
    handle = openUnshared(path, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
        return { FileLock::Outcome::Held, nullptr, FileLock::Cause::None, {} };
    FileLock lock;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool readOnlyFile = writing == ERROR_ACCESS_DENIED
        && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // A lock file marked read-only says nothing about the folder.
    if (!readOnlyFile || handle == INVALID_HANDLE_VALUE) {
        lock.cause = causeOf(writing);
        lock.error = systemMessage(writing);
    }
    if (handle != INVALID_HANDLE_VALUE) {
        lock.outcome = FileLock::Outcome::Taken;
        lock.handle = handle;
    }
    return lock;
}

void releaseFileLock(void *handle)
{
    if (handle)
        CloseHandle(static_cast<HANDLE>(handle));
}

} // namespace veyra::win32
