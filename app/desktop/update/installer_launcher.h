#pragma once

#include <QString>
#include <QStringList>

namespace veyra {

// What starting an installer gave: the process id, or the reason it did not start.
struct InstallerStart
{
    bool started = false;
    qint64 pid = 0;
    QString error;
};

// Starts a verified installer as a process of its own that outlives this program.
class InstallerLauncher
{
public:
    virtual ~InstallerLauncher() = default;
    virtual InstallerStart startDetached(const QString &installer, const QStringList &arguments)
        = 0;

    // Windows: the installer itself, through the shell so that it may ask for elevation.
    // Elsewhere no Windows installer can run: the command named by VEYRA_INSTALLER_COMMAND is
    // started with the installer's path and the arguments, and without one the start fails.
    static InstallerLauncher &system();
};

} // namespace veyra
