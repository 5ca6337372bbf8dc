/*
 * Hands a received file to the system in one of two ways: it is opened by the system's program for
 * it only when it was marked as downloaded and opensDirectly accepts its name, and otherwise its
 * folder is shown. Both ways end in launch, which goes through the engine's URL launcher plugin.
 * markDownloaded writes the download mark: the origin of the source address, through a Windows
 * helper or as an extended attribute elsewhere.
 */
#include "desktop/received_file.h"

#include "engine/engine.h"
#include "engine/plugins/url_launcher_plugin.h"
#include "utils/log_categories.h"
#include "utils/received_file_rules.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include "desktop/platform/received_file_win.h"
#else
#include <QFile>

#include <sys/xattr.h>
#endif

namespace veyra {

namespace {

bool launch(const QUrl &url)
{
    // False when the engine has no URL launcher plugin, so callers see NotTaken instead of a
    // crash.
    engine::UrlLauncherPlugin *launcher = engine::findPlugin<engine::UrlLauncherPlugin>();
    return launcher && launcher->launch(url);
}

bool showInFolder(const QFileInfo &file)
{
#ifdef Q_OS_WIN
    // On Windows the folder is first opened with the file selected; if that fails, the plain
    // folder is launched like on other systems.
    if (win32::showInFolder(QDir::toNativeSeparators(file.absoluteFilePath()).toStdWString()))
        return true;
#endif
    return launch(QUrl::fromLocalFile(file.absolutePath()));
}

} // namespace

QString shownInFolderNotice()
{
    return QStringLiteral("此类文件不会直接打开，已在文件夹中显示");
}

QString unmarkedShownInFolderNotice()
{
    return QStringLiteral("无法为文件加上下载标记，已在文件夹中显示");
}

ReceivedFileOutcome openReceivedFile(const QString &file, bool marked)
{
    const QFileInfo info(file);
    // An allowed type without the mark still goes to the folder path below.
    if (marked && opensDirectly(info.fileName()))
        return launch(QUrl::fromLocalFile(info.absoluteFilePath())) ? ReceivedFileOutcome::Opened
                                                                    : ReceivedFileOutcome::NotTaken;
    return showInFolder(info) ? ReceivedFileOutcome::ShownInFolder : ReceivedFileOutcome::NotTaken;
}

bool markDownloaded(const QString &file, const QUrl &source)
{
    const QByteArray origin = source
                                  .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath
                                      | QUrl::RemoveQuery | QUrl::RemoveFragment)
                                  .toEncoded()
        + '/';
#ifdef Q_OS_WIN
    const bool marked = win32::markFromInternet(
        QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()).toStdWString(),
        origin.toStdString());
#else
    // Flags 0 create or replace the attribute; a file system without user attributes makes this
    // fail, and the file is then reported as unmarked.
    const bool marked = ::setxattr(QFile::encodeName(file).constData(), "user.xdg.origin.url",
                            origin.constData(), size_t(origin.size()), 0)
        == 0;
#endif
    if (!marked)
        qCInfo(lcNative) << "no internet mark on a downloaded file:" << file;
    return marked;
}

} // namespace veyra
