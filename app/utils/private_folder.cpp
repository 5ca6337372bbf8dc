#include "utils/private_folder.h"

#include "utils/log_categories.h"

#include <QDir>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace veyra {

std::optional<QString> privateTempFolder()
{
#ifdef Q_OS_WIN
    return QDir::tempPath();
#else
    const QString path = QDir::tempPath() + QStringLiteral("/veyra-") + QString::number(getuid());
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcApp) << "cannot make the private folder" << path;
        return std::nullopt;
    }
    // lstat, so a link planted by another user under this name is never followed.
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()
        || (info.st_mode & 0077) != 0) {
        qCWarning(lcApp) << "the private folder is not the user's own" << path;
        return std::nullopt;
    }
    return path;
#endif
}

} // namespace veyra
