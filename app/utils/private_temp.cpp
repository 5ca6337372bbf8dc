#include "utils/private_temp.h"

#include <QDir>
#include <QFile>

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

std::optional<QString> privateTempFolder()
{
    const QString folder
        = QDir::tempPath() + QStringLiteral("/veyra-") + QString::number(::getuid());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // Someone else may have made the name first, as a folder or a link of theirs.
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::getuid())
        return std::nullopt;
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return std::nullopt;
    return folder;
}

#endif

} // namespace veyra
