#include "utils/heap_release.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace veyra {

namespace {

// Below this the passing copies are a few MiB at most, and walking the heap would cost more
// than it gives back.
constexpr qsizetype kLongList = 1000;

} // namespace

void releaseFreedHeapAfterLoad(qsizetype entries)
{
    if (entries >= kLongList)
        releaseFreedHeapAfterCatchUp();
}

void releaseFreedHeapAfterCatchUp()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace veyra
