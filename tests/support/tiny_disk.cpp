#include "support/tiny_disk.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using WriteCall = ssize_t (*)(int, const void *, size_t);

std::atomic<bool> g_mounted { false };
std::mutex g_mutex;
qint64 g_free = 0;

WriteCall systemWrite()
{
    static const WriteCall call = reinterpret_cast<WriteCall>(::dlsym(RTLD_NEXT, "write"));
    return call;
}

bool isRegularFile(int fd)
{
    struct stat info
    {
    };
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// Defined in the test program, this takes the place of the C library's write for every library
// of the process; pipes, sockets and terminals pass through untouched, and so does everything
// while no tiny disk lives.
extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    if (!g_mounted.load(std::memory_order_acquire) || size == 0 || !isRegularFile(fd))
        return systemWrite()(fd, data, size);
    const std::lock_guard lock(g_mutex);
    if (g_free <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t written = systemWrite()(fd, data, size_t(std::min<qint64>(g_free, qint64(size))));
    if (written > 0)
        g_free -= written;
    return written;
}

namespace veyra::test {

TinyDisk::TinyDisk(qint64 freeBytes)
{
    if (!systemWrite())
        throw std::runtime_error("the C library's write cannot be found");
    {
        const std::lock_guard lock(g_mutex);
        g_free = freeBytes;
    }
    if (g_mounted.exchange(true))
        throw std::logic_error("one tiny disk at a time");
}

TinyDisk::~TinyDisk()
{
    g_mounted.store(false, std::memory_order_release);
}

} // namespace veyra::test
