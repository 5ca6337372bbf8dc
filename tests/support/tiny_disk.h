#pragma once

#include <QtGlobal>

namespace veyra::test {

// While it lives, every regular file the process writes lands on a disk with only so many bytes
// free. It sits where the system's write call is, so the program meets it as it meets a real full
// disk: a write takes what still fits and answers how much that was, and the next one fails with
// ENOSPC, whose words the program gets from the system. One at a time; any thread.
class TinyDisk
{
public:
    explicit TinyDisk(qint64 freeBytes);
    ~TinyDisk();
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;
};

} // namespace veyra::test
