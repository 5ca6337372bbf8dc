#include "utils/private_temp.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "utils/temp_folder_win.h"
#else
#include <cerrno>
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

struct stat statOf(const QByteArray &native, bool &found)
{
    struct stat info
    {
    };
    found = ::lstat(native.constData(), &info) == 0;
    return info;
}

// This user's own folder that nobody else may write into: a base the folder may be made in.
bool isOwnBase(const QString &path)
{
    bool found = false;
    const struct stat info = statOf(QFile::encodeName(path), found);
    return found && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 0022) == 0;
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
    bool found = false;
    const struct stat info = statOf(native, found);
    if (!found || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return std::nullopt;
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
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
    if (QDir::isAbsolutePath(home) && home != QDir::rootPath())
        return privateFolderIn(home, QStringLiteral(".veyra"));
    return std::nullopt;
}

#endif

} // namespace veyra
