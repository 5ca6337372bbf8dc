#include "support/failing_locks.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <stdexcept>
#include <sys/file.h>

namespace {

using FlockCall = int (*)(int, int);

std::atomic<bool> g_refusing { false };

FlockCall systemFlock()
{
    static const FlockCall call = reinterpret_cast<FlockCall>(::dlsym(RTLD_NEXT, "flock"));
    return call;
}

} // namespace

// Defined in the test program, this takes the place of the C library's flock for every library
// of the process.
extern "C" int flock(int fd, int operation) noexcept
{
    if (g_refusing.load(std::memory_order_acquire)) {
        errno = ENOLCK;
        return -1;
    }
    return systemFlock()(fd, operation);
}

namespace veyra::test {

FailingLocks::FailingLocks()
{
    if (!systemFlock())
        throw std::runtime_error("the C library's flock cannot be found");
    if (g_refusing.exchange(true))
        throw std::logic_error("one failing lock layer at a time");
}

FailingLocks::~FailingLocks()
{
    g_refusing.store(false, std::memory_order_release);
}

} // namespace veyra::test
