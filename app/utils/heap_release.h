#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace veyra {

// Runs a release of free memory off the calling thread: walking a large heap takes tens of
// milliseconds, more on a busy machine, and the thread that asks is the interface's. Asks made
// before the event loop comes round again are one release; one made while a release runs makes
// exactly one more run after it. Ask from the program's thread; a release runs on a thread of
// Qt's global pool, which the application waits for as it ends.
class HeapReleaser
{
public:
    explicit HeapReleaser(std::function<void()> release);

    void ask();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// After a load that passed a long list through the heap (the answer's text, its document, the
// records decoded from it), hands the pages the allocator keeps free back to the system. Without
// it the allocator holds on to the passing copies' memory, for thousands of entries tens of MiB,
// for the rest of the run. Does nothing for a short list, whose freed memory the next answers
// reuse, nor where the allocator gives memory back on its own. Like the one below, it hands them
// back off the program's thread, once what the caller passes through is gone.
void releaseFreedHeapAfterLoad(qsizetype entries);
// After catching up on what came while the connection was down (the offline messages, the open
// chat's missed pages): their answers, documents and records pass through the heap at once, and
// the allocator keeps the pages they freed, so that every cut of the connection would leave a MiB
// or two more resident for the rest of the run. A reconnect catches up in several places at once:
// what they ask for before the event loop comes round is handed back once.
void releaseFreedHeapAfterCatchUp();
// At the start of the process, before it allocates much: blocks of a picture's size (a decoded
// picture, a long text's layout) are mapped each on its own and handed back when freed. By
// default the allocator, after the first such block is freed, keeps later ones in its heaps, and
// while messages flow the pictures that come and go leave free holes there that the process
// keeps resident, a MiB or more every few minutes for as long as the run lasts.
void returnLargeBlocksWhenFreed();

} // namespace veyra
