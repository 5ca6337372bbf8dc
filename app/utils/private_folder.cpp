/*
 * Finds or makes the per-user temporary folder. On Windows this is the cleaned parent itself.
 * Elsewhere it is veyra-<uid> below the parent, accepted only when lstat shows a real directory
 * owned by this user with no group or other permission bits.
 */
#include "utils/private_folder.h"

#include "utils/log_categories.h"

#include <QDir>
#include <QFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace veyra {

std::optional<QString> privateTempFolderIn(const QString &parent)
{
#ifdef Q_OS_WIN
    return QDir::cleanPath(parent);
#else
    const QString path
        = QDir::cleanPath(parent) + QStringLiteral("/veyra-") + QString::number(::getuid());
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is accepted because the folder may already exist with any mode, so the lstat check
    // below decides.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcApp) << "cannot create the private temporary folder" << path;
        return std::nullopt;
    }
    struct stat status
    {
    };
    // lstat: a link planted in the folder's place is refused, not followed.
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::getuid() || (status.st_mode & 0077) != 0) {
        qCWarning(lcApp) << "the private temporary folder is not ours alone:" << path;
        return std::nullopt;
    }
    return path;
#endif
}

std::optional<QString> privateTempFolder()
{
    return privateTempFolderIn(QDir::tempPath());
}

} // namespace veyra
