#pragma once

#include <QString>

namespace veyra::test {

// While it lives, the folder given (and all below it) behaves as if its file system were mounted
// read-only: opening a file there for writing or creating one fails with EROFS, and so does
// asking whether it can be written; reading and file locks work as before. It sits where the
// system's calls are, so the program meets it as it meets a real read-only mount. One at a time.
class ReadOnlyMount
{
public:
    explicit ReadOnlyMount(const QString &folder);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount &) = delete;
    ReadOnlyMount &operator=(const ReadOnlyMount &) = delete;
};

} // namespace veyra::test
