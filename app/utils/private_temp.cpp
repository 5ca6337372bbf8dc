#include "utils/private_temp.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "utils/temp_folder_win.h"
#else
#include "utils/file_write.h"
#include "utils/log_categories.h"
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

// As many links in a row as the system itself follows.
constexpr int kMostLinks = 40;

// What the path names once every link at its end that is this user's own is followed: a folder
// kept elsewhere and linked to (a profile on another disk) is used where it is, so that nothing
// after this goes through the link. None at a link of another account's.
std::optional<QString> throughOwnLinks(QString path)
{
    for (int links = 0; links <= kMostLinks; ++links) {
        struct stat info
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        if (!S_ISLNK(info.st_mode))
            return path;
        if (info.st_uid != ::getuid())
            return std::nullopt;
        path = QDir::cleanPath(QFile::symLinkTarget(path));
    }
    return std::nullopt;
}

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

// The folder at a name in a base, or why there is none: something else stands at the name, or
// the base takes no folder.
struct Attempt
{
    std::optional<QString> folder;
    bool inTheWay = false;
};

Attempt attemptFolder(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // A name made earlier may be anything: only a folder of this user's, not a link, is used.
    const int opened = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0)
        return { std::nullopt, errno == ELOOP || errno == ENOTDIR || errno == EACCES };
    const auto close = qScopeGuard([opened] { ::close(opened); });
    struct stat info
    {
    };
    if (::fstat(opened, &info) != 0)
        return {};
    if (info.st_uid != ::getuid())
        return { std::nullopt, true };
    const bool closedNow = (info.st_mode & 0077) != 0;
    if (closedNow && ::fchmod(opened, 0700) != 0)
        return {};
    if (!holdsNothingOfOthers(opened, closedNow))
        return { std::nullopt, true };
    return { folder };
}

// Whether something standing at the folder's name is moved aside for a new folder, or the next
// place is tried instead.
enum class InTheWay
{
    NextPlace,
    MoveAside,
};

// Tries after moving something aside: another process of this user's may be clearing the same
// name at the same time.
constexpr int kAsideTries = 3;

std::optional<QString> privateFolderIn(const QString &base, const QString &name, InTheWay way)
{
    if (!isOwnBase(base))
        return std::nullopt;
    const QString folder = base + QLatin1Char('/') + name;
    for (int tries = 0;; ++tries) {
        const Attempt attempt = attemptFolder(folder);
        if (attempt.folder || !attempt.inTheWay || way == InTheWay::NextPlace
            || tries == kAsideTries)
            return attempt.folder;
        // Renamed in a base only this user may write into, what stood there is neither written
        // into nor lost.
        if (const std::optional<QString> aside = moveAside(folder))
            qCWarning(lcApp) << "what stood at the private folder was moved to" << *aside;
    }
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
        if (std::optional<QString> folder
            = privateFolderIn(QDir::cleanPath(runtime), folderName, InTheWay::NextPlace))
            return folder;
    }
    const QString cache
        = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    if (QDir::isAbsolutePath(cache) && makeOwnFolders(cache)) {
        if (std::optional<QString> folder = privateFolderIn(cache, folderName, InTheWay::NextPlace))
            return folder;
    }
    // A cache folder that others may write (made under a umask that leaves the group writing)
    // cannot hold it; the home folder is the user's own.
    const QString home = QDir::cleanPath(QDir::homePath());
    if (QDir::isAbsolutePath(home) && home != QDir::rootPath()) {
        if (std::optional<QString> folder
            = privateFolderIn(home, QStringLiteral(".veyra"), InTheWay::NextPlace))
            return folder;
    }
    // Nor can a home folder that others may write; the profile's folder, which the program keeps
    // the user's alone, can. Being the last place, it leaves nothing in the way: without a
    // private folder there would be no hand-off, start after start.
    const QString profile = QDir::cleanPath(PreferenceStore::supportFolder());
    if (!QDir::isAbsolutePath(profile) || !QDir().mkpath(profile))
        return std::nullopt;
    const std::optional<QString> named = throughOwnLinks(profile);
    if (!named || !makePrivateFolder(*named))
        return std::nullopt;
    return privateFolderIn(*named, QStringLiteral("private"), InTheWay::MoveAside);
}

#endif

} // namespace veyra
