/*
 * Chooses, once per process, how an installer is started. On Windows a wrapper converts the path
 * and arguments to wide strings, hands them to a Win32 start function and turns its result into an
 * InstallerStart. Elsewhere a command named by an environment variable is started detached through
 * QProcess, with the installer path as its first argument. system() returns a function-local
 * static, so every caller shares one launcher.
 */
#include "desktop/update/installer_launcher.h"

#include "desktop/platform/installer_start_win.h"

#include <QDir>
#include <QProcess>

namespace veyra {

namespace {

// Plain Qt around the Win32 start, so that it is compiled on every system.
class ShellInstallerLauncher final : public InstallerLauncher
{
public:
    using Start = win32::ProcessStart (*)(const std::wstring &, const std::vector<std::wstring> &);

    // Any function of the Start signature may be given; system() passes
    // win32::startDetachedElevatable.
    explicit ShellInstallerLauncher(Start start)
        : m_start(start)
    { }

    InstallerStart startDetached(const QString &installer, const QStringList &arguments) override
    {
        std::vector<std::wstring> args;
        for (const QString &argument : arguments)
            args.push_back(argument.toStdWString());
        // Only the installer path gets native separators; the arguments pass unchanged.
        const win32::ProcessStart start
            = m_start(QDir::toNativeSeparators(installer).toStdWString(), args);
        if (!start.started)
            return InstallerStart { false, 0, QString::fromStdWString(start.error) };
        return InstallerStart { true, qint64(start.processId), {} };
    }

private:
    Start m_start;
};

class CommandInstallerLauncher final : public InstallerLauncher
{
public:
    InstallerStart startDetached(const QString &installer, const QStringList &arguments) override
    {
        // The variable is read on every call, so a change to it applies to the next start.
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

} // namespace

InstallerLauncher &InstallerLauncher::system()
{
#ifdef Q_OS_WIN
    static ShellInstallerLauncher launcher(win32::startDetachedElevatable);
#else
    static CommandInstallerLauncher launcher;
#endif
    return launcher;
}

} // namespace veyra
