#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

class QFileDevice;

namespace veyra {

// Who may read a file the program writes.
enum class FileAccess
{
    Default, // as the system makes new files
    Private, // the owner alone (0600 outside Windows)
};

// Why a write failed: the path and the system's own words for it.
struct WriteFailure
{
    QString error;
    bool diskFull = false;
};

// Every file the program writes goes through here, so that none is ever left short: each write is
// checked, a file that replaces another is written beside it and put in place only once it is
// whole, and a failure keeps the old file as it was. Running out of space is told to the user once
// a run (`onDiskFull`); each failure itself goes to the log with the system's text. Any thread.
class FileWrites
{
public:
    FileWrites() = delete;

    // `bytes` as the whole new content of `path`.
    static std::optional<WriteFailure> replace(
        const QString &path, QByteArrayView bytes, FileAccess access = FileAccess::Default);
    // A copy of `source` as the whole new content of `target`, in slices.
    static std::optional<WriteFailure> copy(const QString &source, const QString &target);
    // All of `bytes` at the open file's position. The file is best opened unbuffered, so that the
    // system's answer comes here rather than at a later flush.
    static std::optional<WriteFailure> write(QFileDevice &file, QByteArrayView bytes);
    // The failure of an operation on `file` other than a write (opening, flushing, renaming).
    static WriteFailure failureOf(const QFileDevice &file, const QString &what);

    // Called on the UI thread the first time in a run that a write finds no space; a failure
    // before it is set is told when it is set. Tests may reset the run with `forgetDiskFull`.
    static void onDiskFull(std::function<void()> tell);
    static void forgetDiskFull();
    static QString diskFullNotice();
};

// Makes the folder and its parents; the folder itself, new or not, is the owner's alone (0700
// outside Windows) when it is the owner's. False when it cannot be made.
bool makePrivateFolder(const QString &path);

// Renames whatever stands at `path` (a file, a link, a folder with all it holds, whoever made it)
// to a new name beside it, so that the name can be made anew while what stood there is kept for
// the user to look at. The new path; none when it could not be moved.
std::optional<QString> moveAside(const QString &path);

} // namespace veyra
