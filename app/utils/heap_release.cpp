#include "utils/heap_release.h"

#include <QThreadPool>
#include <QTimer>

#include <mutex>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace veyra {

namespace {

// Below this the passing copies are a few MiB at most, and walking the heap would cost more
// than it gives back.
constexpr qsizetype kLongList = 1000;

#ifdef __GLIBC__
// The allocator's own starting threshold; stating it keeps the allocator from raising it.
constexpr int kMappedFrom = 128 * 1024;

HeapReleaser &processReleaser()
{
    static HeapReleaser releaser([] { malloc_trim(0); });
    return releaser;
}
#endif

} // namespace

// Held by the releaser and by the turn and the run it starts, so either may outlive the other.
struct HeapReleaser::Shared
{
    std::function<void()> release;
    // On the program's thread: an ask waits for the event loop's next turn.
    bool asked = false;
    std::mutex lock;
    bool running = false; // a release is under way on the pool
    bool again = false; // asked for while it ran
};

HeapReleaser::HeapReleaser(std::function<void()> release)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->release = std::move(release);
}

void HeapReleaser::ask()
{
    if (std::exchange(m_shared->asked, true))
        return;
    QTimer::singleShot(0, [shared = m_shared] {
        shared->asked = false;
        {
            const std::lock_guard guard(shared->lock);
            if (shared->running) {
                shared->again = true;
                return;
            }
            shared->running = true;
        }
        QThreadPool::globalInstance()->start([shared] {
            for (;;) {
                shared->release();
                const std::lock_guard guard(shared->lock);
                if (!std::exchange(shared->again, false)) {
                    shared->running = false;
                    return;
                }
            }
        });
    });
}

void releaseFreedHeapAfterLoad(qsizetype entries)
{
    if (entries >= kLongList)
        releaseFreedHeapAfterCatchUp();
}

void releaseFreedHeapAfterCatchUp()
{
#ifdef __GLIBC__
    processReleaser().ask();
#endif
}

void returnLargeBlocksWhenFreed()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kMappedFrom);
#endif
}

} // namespace veyra
