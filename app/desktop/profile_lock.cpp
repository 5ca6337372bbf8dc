#include "desktop/profile_lock.h"

#include "utils/debug_log.h"
#include "utils/file_write.h"
#include "utils/log_categories.h"
#include "utils/preference_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>

#ifdef Q_OS_WIN
#include "desktop/platform/profile_lock_win.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace veyra {

namespace {

struct LockState
{
    QString folder = PreferenceStore::supportFolder();
#ifdef Q_OS_WIN
    void *handle = nullptr;
#else
    int fd = -1;
#endif
    std::optional<ProfileFolderProblem> problem;

    bool held() const
    {
#ifdef Q_OS_WIN
        return handle != nullptr;
#else
        return fd >= 0;
#endif
    }

    void release()
    {
#ifdef Q_OS_WIN
        win32::releaseFileLock(handle);
        handle = nullptr;
#else
        if (fd >= 0)
            ::close(fd);
        fd = -1;
#endif
    }
};

LockState &lockState()
{
    static LockState s;
    return s;
}

void lockLog(const QString &line)
{
    debugLog(lcApp(), QStringLiteral("[profile] ") + line);
}

// The start goes on without the lock, or with it but without a folder it can write; the user is
// told at the start.
void noteProblem(ProfileFolderProblem problem)
{
    lockLog(problem.detail);
    lockState().problem = std::move(problem);
}

void noteProblem(ProfileFolderProblem::Cause cause, const QString &detail)
{
    noteProblem({ cause, detail });
}

// A link would make the lock's checks act on whatever it points at, and a folder can never be
// taken: neither is followed, and neither stays. A folder goes aside whole rather than being
// emptied, since what it holds is not the program's.
bool clearWhatIsNoLock(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction()) {
        lockLog(QStringLiteral("the lock is a link; removed: %1").arg(path));
        QFile link(path);
        if (link.remove())
            return true;
        noteProblem(ProfileFolderProblem::Cause::Other,
            QStringLiteral("cannot remove the link at %1: %2").arg(path, link.errorString()));
        return false;
    }
    if (info.isDir()) {
        if (const std::optional<QString> aside = moveAside(path)) {
            lockLog(QStringLiteral("the lock is a folder; moved to %1").arg(*aside));
            return true;
        }
        noteProblem(ProfileFolderProblem::Cause::Other,
            QStringLiteral("cannot move the folder at %1 aside").arg(path));
        return false;
    }
    return true;
}

#ifdef Q_OS_WIN

ProfileFolderProblem::Cause causeOf(win32::FileLock::Cause cause)
{
    switch (cause) {
    case win32::FileLock::Cause::DiskFull:
        return ProfileFolderProblem::Cause::DiskFull;
    case win32::FileLock::Cause::NoPermission:
        return ProfileFolderProblem::Cause::NoPermission;
    case win32::FileLock::Cause::ReadOnly:
        return ProfileFolderProblem::Cause::ReadOnly;
    case win32::FileLock::Cause::None:
    case win32::FileLock::Cause::Other:
        break;
    }
    return ProfileFolderProblem::Cause::Other;
}

ProfileFolderProblem whyNoFolder(const QString &folder)
{
    return { ProfileFolderProblem::Cause::Other,
        QStringLiteral("cannot make %1").arg(QDir::toNativeSeparators(folder)) };
}

bool takeSystemLock(LockState &s, const QString &path)
{
    const win32::FileLock lock = win32::takeFileLock(QDir::toNativeSeparators(path).toStdWString());
    if (lock.outcome == win32::FileLock::Outcome::Held)
        return false;
    s.handle = lock.handle;
    if (lock.cause != win32::FileLock::Cause::None)
        noteProblem(causeOf(lock.cause),
            QStringLiteral("%1: %2").arg(
                QDir::toNativeSeparators(path), QString::fromStdWString(lock.error)));
    return true;
}

#else

// Why the folder could not be made, in the system's words: the first folder on its way that is
// not there is made again, and its failure names the cause (a read-only file system, a folder
// that may not be written, a full disk).
ProfileFolderProblem whyNoFolder(const QString &folder)
{
    QString missing = QDir::cleanPath(QDir(folder).absolutePath());
    for (QString above = QFileInfo(missing).path(); above != missing && !QFileInfo::exists(above);
         above = QFileInfo(missing).path())
        missing = above;
    const int error = ::mkdir(QFile::encodeName(missing).constData(), 0700) == 0 ? 0 : errno;
    return { ProfileFolderProblem::causeOfErrno(error),
        QStringLiteral("cannot make %1: %2")
            .arg(folder, error ? qt_error_string(error) : QStringLiteral("unknown cause")) };
}

// What the file says is for people and for older programs that read it (process, program and
// machine, one a line); whether it is held is the system's lock alone.
void writeHolder(int fd, const QString &path)
{
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8()
        + '\n';
    int error = ::ftruncate(fd, 0) == 0 ? 0 : errno;
    QByteArrayView rest(holder);
    while (!error && !rest.isEmpty()) {
        const ssize_t n = ::write(fd, rest.data(), size_t(rest.size()));
        if (n > 0)
            rest = rest.sliced(n);
        else if (n == 0)
            error = ENOSPC;
        else if (errno != EINTR)
            error = errno;
    }
    // A folder that takes no bytes takes no preferences either.
    if (error)
        noteProblem(ProfileFolderProblem::causeOfErrno(error),
            QStringLiteral("%1: %2").arg(path, qt_error_string(error)));
}

bool takeSystemLock(LockState &s, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // Never blocks on whatever may stand there, and never follows a link put in place meanwhile.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    bool writable = true;
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | kFlags, 0600);
    const int openError = errno;
    if (fd < 0) {
        // A read-only file, a folder that cannot be written or a read-only file system: a lock
        // file that is there is still locked through a descriptor that only reads; one that is
        // not there, no process holds.
        writable = false;
        fd = ::open(native.constData(), O_RDONLY | kFlags);
    }
    if (fd < 0) {
        noteProblem(ProfileFolderProblem::causeOfErrno(openError),
            QStringLiteral("%1: %2").arg(path, qt_error_string(openError)));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        // Without the system's lock it cannot be told whether another process runs here; that
        // is told, and never taken for one that does.
        noteProblem(ProfileFolderProblem::Cause::NoLocks,
            QStringLiteral("%1: %2").arg(path, qt_error_string(error)));
        return true;
    }
    s.fd = fd;
    if (writable)
        writeHolder(fd, path);
    // The lock file may be writable while the folder the profile's files are made in is not.
    const QByteArray folder = QFile::encodeName(s.folder);
    if (!s.problem && ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        noteProblem(ProfileFolderProblem::causeOfErrno(error),
            QStringLiteral("%1: %2").arg(s.folder, qt_error_string(error)));
    }
    return true;
}

#endif

} // namespace

ProfileFolderProblem::Cause ProfileFolderProblem::causeOfErrno(int error)
{
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return Cause::DiskFull;
    case EACCES:
    case EPERM:
        return Cause::NoPermission;
    case EROFS:
        return Cause::ReadOnly;
    case ENOLCK:
        return Cause::NoLocks;
    default:
        return Cause::Other;
    }
}

bool ProfileLock::tryTake()
{
    LockState &s = lockState();
    if (s.held())
        return true;
    s.problem.reset();
    // No lock can be held in a folder that is not there.
    if (!makePrivateFolder(s.folder)) {
        noteProblem(whyNoFolder(s.folder));
        return true;
    }
    const QString path = filePath();
    if (!clearWhatIsNoLock(path))
        return true;
    if (!takeSystemLock(s, path))
        return false;
    return true;
}

const std::optional<ProfileFolderProblem> &ProfileLock::problem()
{
    return lockState().problem;
}

void ProfileLock::useFolder(QString folder)
{
    LockState &s = lockState();
    s.release();
    s.problem.reset();
    s.folder = std::move(folder);
}

QString ProfileLock::filePath()
{
    return QDir(lockState().folder).filePath(QStringLiteral("veyra.lock"));
}

} // namespace veyra
