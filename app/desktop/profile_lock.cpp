#include "desktop/profile_lock.h"

#include "utils/debug_log.h"
#include "utils/log_categories.h"
#include "utils/preference_store.h"

#include <QDir>
#include <QLockFile>

#include <memory>

namespace veyra {

namespace {

struct LockState
{
    QString folder = PreferenceStore::supportFolder();
    std::unique_ptr<QLockFile> lock;
};

LockState &lockState()
{
    static LockState s;
    return s;
}

} // namespace

bool ProfileLock::tryTake()
{
    LockState &s = lockState();
    if (s.lock)
        return true;
    QDir().mkpath(s.folder);
    auto lock = std::make_unique<QLockFile>(filePath());
    // Never stale by age: a program runs for weeks. A lock whose process is gone is stale anyway.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        s.lock = std::move(lock);
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError)
        return false;
    debugLog(lcApp(), QStringLiteral("[profile] cannot lock %1").arg(filePath()));
    return true;
}

void ProfileLock::useFolder(QString folder)
{
    LockState &s = lockState();
    s.lock.reset();
    s.folder = std::move(folder);
}

QString ProfileLock::filePath()
{
    return QDir(lockState().folder).filePath(QStringLiteral("veyra.lock"));
}

} // namespace veyra
