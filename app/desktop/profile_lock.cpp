#include "desktop/profile_lock.h"

#include "utils/debug_log.h"
#include "utils/file_write.h"
#include "utils/log_categories.h"
#include "utils/preference_store.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <memory>

namespace veyra {

namespace {

struct LockState
{
    QString folder = PreferenceStore::supportFolder();
    std::unique_ptr<QLockFile> lock;
    std::optional<QString> failure;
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

// A link would make the lock's checks act on whatever it points at, and a folder can never be
// taken: neither is followed, and neither stays. A folder goes aside whole rather than being
// emptied, since what it holds is not the program's.
bool clearWhatIsNoLock(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction()) {
        lockLog(QStringLiteral("the lock is a link; removed: %1").arg(path));
        return QFile::remove(path);
    }
    if (info.isDir()) {
        const QString aside = path + QStringLiteral(".aside-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
        lockLog(QStringLiteral("the lock is a folder; moved to %1").arg(aside));
        return QDir().rename(path, aside);
    }
    return true;
}

} // namespace

bool ProfileLock::tryTake()
{
    LockState &s = lockState();
    if (s.lock)
        return true;
    s.failure.reset();
    makePrivateFolder(s.folder);
    const QString path = filePath();
    if (!clearWhatIsNoLock(path)) {
        s.failure = QStringLiteral("cannot remove what stands at %1").arg(path);
        lockLog(*s.failure);
        return true;
    }
    auto lock = std::make_unique<QLockFile>(path);
    // Never stale by age: a program runs for weeks.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        s.lock = std::move(lock);
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        // The file names no process of this machine that is gone (those are taken over above):
        // it is empty after a power cut, was written on another machine with a roaming profile,
        // or names a running process. A running holder keeps the system's lock on the file,
        // which makes removing it fail; anything else is no holder at all.
        if (!lock->removeStaleLockFile())
            return false;
        lockLog(QStringLiteral("a lock no running process held was taken over: %1").arg(path));
        if (lock->tryLock(0)) {
            s.lock = std::move(lock);
            return true;
        }
        if (lock->error() == QLockFile::LockFailedError)
            return false;
    }
    // A start is not refused for a lock that cannot be made at all; the user is told instead.
    s.failure = QStringLiteral("cannot lock %1").arg(path);
    lockLog(*s.failure);
    return true;
}

const std::optional<QString> &ProfileLock::failure()
{
    return lockState().failure;
}

void ProfileLock::useFolder(QString folder)
{
    LockState &s = lockState();
    s.lock.reset();
    s.failure.reset();
    s.folder = std::move(folder);
}

QString ProfileLock::filePath()
{
    return QDir(lockState().folder).filePath(QStringLiteral("veyra.lock"));
}

} // namespace veyra
