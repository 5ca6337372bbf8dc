#include "utils/heap_release.h"

#include <QTimer>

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

// A release asked for and not yet run; all on the program's thread.
bool g_releaseAsked = false;
#endif

} // namespace

void releaseFreedHeapAfterLoad(qsizetype entries)
{
    if (entries >= kLongList)
        releaseFreedHeapAfterCatchUp();
}

void releaseFreedHeapAfterCatchUp()
{
#ifdef __GLIBC__
    if (std::exchange(g_releaseAsked, true))
        return;
    QTimer::singleShot(0, [] {
        g_releaseAsked = false;
        malloc_trim(0);
    });
#endif
}

void returnLargeBlocksWhenFreed()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kMappedFrom);
#endif
}

} // namespace veyra
