#include "utils/private_temp.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "utils/temp_folder_win.h"
#else
#include "utils/file_write.h"
#include "utils/preference_store.h"

#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace veyra {

#ifdef Q_OS_WIN

std::optional<QString> privateTempFolder()
{
    const std::wstring folder = win32::userTempFolder();
    if (folder.empty())
        return std::nullopt;
    return QDir::fromNativeSeparators(QString::fromStdWString(folder));
}

#else

namespace {

// This user's own folder that nobody else may write into: a base the folder may be made in.
bool isOwnBase(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 0022) == 0;
}

// Left in the folder once it was found to hold nothing of another account's. Nobody else can
// add to a folder that is the user's alone, so it need not be walked again until it is found
// open to others.
const char *const kCheckedMark = ".owner-only";

// Removes from the folder open at `folder` every entry another account made, at any depth (a
// folder of theirs with all it holds), or with `all` every entry. Links are removed, never
// followed. False when something that had to go could not be removed.
bool removeOthersEntries(int folder, bool all)
{
    const int listing = ::dup(folder);
    DIR *entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return false;
    }
    const uid_t user = ::getuid();
    // What is gone already counts as removed: another process of the user's may be at it too.
    const auto done = [](int result) { return result == 0 || errno == ENOENT; };
    bool removed = true;
    while (const dirent *entry = ::readdir(entries)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat info
        {
        };
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            removed = errno == ENOENT && removed;
            continue;
        }
        const bool remove = all || info.st_uid != user;
        if (S_ISDIR(info.st_mode)) {
            const int inner
                = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) {
                removed = errno == ENOENT && removed;
                continue;
            }
            const bool emptied = removeOthersEntries(inner, remove);
            ::close(inner);
            removed
                = emptied && (!remove || done(::unlinkat(folder, name, AT_REMOVEDIR))) && removed;
        } else if (remove) {
            removed = done(::unlinkat(folder, name, 0)) && removed;
        }
    }
    ::closedir(entries);
    return removed;
}

// Whatever another account put in the folder while it was open to them is never read, run or
// written through: it goes when the folder had to be closed, and in a folder closed before
// without that (by an earlier version) once, before it is first used.
bool holdsNothingOfOthers(int folder, bool closedNow)
{
    struct stat mark
    {
    };
    if (!closedNow && ::fstatat(folder, kCheckedMark, &mark, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(mark.st_mode) && mark.st_uid == ::getuid())
        return true;
    if (!removeOthersEntries(folder, false))
        return false;
    const int made
        = ::openat(folder, kCheckedMark, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made >= 0)
        ::close(made);
    return true;
}

std::optional<QString> privateFolderIn(const QString &base, const QString &name)
{
    if (!isOwnBase(base))
        return std::nullopt;
    const QString folder = base + QLatin1Char('/') + name;
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // A name made earlier may be anything: only a folder of this user's, not a link, is used.
    const int opened = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0)
        return std::nullopt;
    const auto close = qScopeGuard([opened] { ::close(opened); });
    struct stat info
    {
    };
    if (::fstat(opened, &info) != 0 || info.st_uid != ::getuid())
        return std::nullopt;
    const bool closedNow = (info.st_mode & 0077) != 0;
    if (closedNow && ::fchmod(opened, 0700) != 0)
        return std::nullopt;
    if (!holdsNothingOfOthers(opened, closedNow))
        return std::nullopt;
    return folder;
}

// The folder with its missing parents, each made the owner's alone, as the base directory
// specification asks of the folders it names.
bool makeOwnFolders(const QString &path)
{
    const QStringList levels = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at;
    for (const QString &level : levels) {
        at += QLatin1Char('/') + level;
        if (::mkdir(QFile::encodeName(at).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> privateTempFolder()
{
    const QString folderName = QStringLiteral("veyra");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime)) {
        if (std::optional<QString> folder = privateFolderIn(QDir::cleanPath(runtime), folderName))
            return folder;
    }
    const QString cache
        = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    if (QDir::isAbsolutePath(cache) && makeOwnFolders(cache)) {
        if (std::optional<QString> folder = privateFolderIn(cache, folderName))
            return folder;
    }
    // A cache folder that others may write (made under a umask that leaves the group writing)
    // cannot hold it; the home folder is the user's own.
    const QString home = QDir::cleanPath(QDir::homePath());
    if (QDir::isAbsolutePath(home) && home != QDir::rootPath()) {
        if (std::optional<QString> folder = privateFolderIn(home, QStringLiteral(".veyra")))
            return folder;
    }
    // Nor can a home folder that others may write; the profile's folder, which the program keeps
    // the user's alone, can.
    const QString profile = QDir::cleanPath(PreferenceStore::supportFolder());
    if (QDir::isAbsolutePath(profile) && makePrivateFolder(profile))
        return privateFolderIn(profile, QStringLiteral("private"));
    return std::nullopt;
}

#endif

} // namespace veyra
