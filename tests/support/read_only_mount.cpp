/*
 * Replaces open, open64 and faccessat for the whole process, so that while a ReadOnlyMount lives,
 * writes under its folder fail with EROFS. The constructor first checks that the C library's calls
 * can be found. It then stores the folder, with trailing slashes trimmed, under a mutex before
 * setting the atomic flag. Each replacement reads the flag before comparing path prefixes. Calls
 * that don't write, other paths, and everything while the flag is off go to the C library
 * unchanged.
 */
#include "support/read_only_mount.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using OpenCall = int (*)(const char *, int, ...);
using AccessAtCall = int (*)(int, const char *, int, int);

std::atomic<bool> g_readOnly { false };
std::mutex g_readOnlyMutex;
std::string g_readOnlyFolder;

// RTLD_NEXT finds the next definition after this program's, so these resolve to the C library's
// calls and not to the replacements below.
template<typename Call> Call systemCall(const char *name)
{
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

OpenCall systemOpen()
{
    static const OpenCall call = systemCall<OpenCall>("open");
    return call;
}

OpenCall systemOpen64()
{
    static const OpenCall call = systemCall<OpenCall>("open64");
    return call;
}

AccessAtCall systemAccessAt()
{
    static const AccessAtCall call = systemCall<AccessAtCall>("faccessat");
    return call;
}

bool onTheMount(const char *path)
{
    if (!g_readOnly.load(std::memory_order_acquire))
        return false;
    const std::lock_guard lock(g_readOnlyMutex);
    const size_t length = g_readOnlyFolder.size();
    // Matches whole components: with folder "/tmp/a", both "/tmp/a" and "/tmp/a/x" match but
    // "/tmp/ab" does not; paths are compared as given.
    return std::strncmp(path, g_readOnlyFolder.c_str(), length) == 0
        && (path[length] == '\0' || path[length] == '/');
}

bool writes(int flags)
{
    // Read-only access with O_CREAT or O_TRUNC still counts as writing, since it can create or
    // empty a file.
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

int refused()
{
    errno = EROFS;
    return -1;
}

mode_t modeOf(int flags, va_list &arguments)
{
    // O_TMPFILE holds the bit of O_DIRECTORY: only the whole of it brings a mode.
    const bool withMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    // The variadic mode is read only when the flags say one was passed.
    return withMode ? mode_t(va_arg(arguments, unsigned)) : 0;
}

} // namespace

// Defined in the test program, these take the place of the C library's calls for every library
// of the process; paths elsewhere, and everything while no mount lives, pass through untouched.
extern "C" int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (writes(flags) && onTheMount(path))
        return refused();
    return systemOpen()(path, flags, mode);
}

extern "C" int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (writes(flags) && onTheMount(path))
        return refused();
    return systemOpen64()(path, flags, mode);
}

extern "C" int faccessat(int folderFd, const char *path, int mode, int flags) noexcept
{
    // Only absolute paths are checked; a path relative to folderFd passes through.
    if ((mode & W_OK) != 0 && path[0] == '/' && onTheMount(path))
        return refused();
    return systemAccessAt()(folderFd, path, mode, flags);
}

namespace veyra::test {

ReadOnlyMount::ReadOnlyMount(const QString &folder)
{
    if (!systemOpen() || !systemOpen64() || !systemAccessAt())
        throw std::runtime_error("the C library's open or faccessat cannot be found");
    // Checked before the folder is named, so a second mount leaves the first one's alone.
    if (g_readOnly.load(std::memory_order_acquire))
        throw std::logic_error("one read-only mount at a time");
    {
        const std::lock_guard lock(g_readOnlyMutex);
        g_readOnlyFolder = QFile::encodeName(folder).toStdString();
        // Keeps a lone "/" whole; "/data//" becomes "/data".
        while (g_readOnlyFolder.size() > 1 && g_readOnlyFolder.back() == '/')
            g_readOnlyFolder.pop_back();
    }
    g_readOnly.store(true, std::memory_order_release);
}

ReadOnlyMount::~ReadOnlyMount()
{
    // Only the flag is cleared; the stored folder stays until the next mount replaces it.
    g_readOnly.store(false, std::memory_order_release);
}

} // namespace veyra::test
