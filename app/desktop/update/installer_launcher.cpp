#include "desktop/update/installer_launcher.h"

#include <QDir>
#include <QProcess>

#ifdef Q_OS_WIN
#include "desktop/platform/installer_start_win.h"
#endif

namespace veyra {

namespace {

#ifdef Q_OS_WIN
class ShellInstallerLauncher final : public InstallerLauncher
{
public:
    InstallerStart startDetached(const QString &installer, const QStringList &arguments) override
    {
        std::vector<std::wstring> args;
        for (const QString &argument : arguments)
            args.push_back(argument.toStdWString());
        const win32::ProcessStart start = win32::startDetachedElevatable(
            QDir::toNativeSeparators(installer).toStdWString(), args);
        if (!start.started)
            return InstallerStart { false, 0, QString::fromStdWString(start.error) };
        return InstallerStart { true, qint64(start.processId), {} };
    }
};
#else
class CommandInstallerLauncher final : public InstallerLauncher
{
public:
    InstallerStart startDetached(const QString &installer, const QStringList &arguments) override
    {
        const QString command = qEnvironmentVariable("VEYRA_INSTALLER_COMMAND");
        if (command.isEmpty())
            return InstallerStart { false, 0,
                QStringLiteral("no installer command is configured (VEYRA_INSTALLER_COMMAND)") };
        qint64 pid = 0;
        if (!QProcess::startDetached(command, QStringList { installer } + arguments, {}, &pid))
            return InstallerStart { false, 0, QStringLiteral("cannot start ") + command };
        return InstallerStart { true, pid, {} };
    }
};
#endif

} // namespace

InstallerLauncher &InstallerLauncher::system()
{
#ifdef Q_OS_WIN
    static ShellInstallerLauncher launcher;
#else
    static CommandInstallerLauncher launcher;
#endif
    return launcher;
}

} // namespace veyra
