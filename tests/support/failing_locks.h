#pragma once

namespace veyra::test {

// While it lives, the file system refuses every file lock the process asks for, as one mounted
// without lock support does: flock fails with ENOLCK. One at a time.
class FailingLocks
{
public:
    FailingLocks();
    ~FailingLocks();
    FailingLocks(const FailingLocks &) = delete;
    FailingLocks &operator=(const FailingLocks &) = delete;
};

} // namespace veyra::test
