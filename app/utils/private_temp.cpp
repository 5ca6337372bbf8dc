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

std::optional<QString> privateFolderIn(const QString &base)
{
    if (!isOwnBase(base))
        return std::nullopt;
    const QString folder = base + QStringLiteral("/veyra");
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

} // namespace

std::optional<QString> privateTempFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime)) {
        if (std::optional<QString> folder = privateFolderIn(QDir::cleanPath(runtime)))
            return folder;
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return std::nullopt;
    return privateFolderIn(QDir::cleanPath(cache));
}

#endif

} // namespace veyra
