#pragma once

#include "utils/clock.h"

#include <QCoro/QCoroTask>
#include <QProcessEnvironment>
#include <QString>

namespace veyra {

// Windows toasts and the per-user registration that clicking one needs (application identity,
// the "veyra" URL protocol, the Start-menu shortcut), all done by one PowerShell script that is
// run as a hidden child process. User texts reach the script only through its environment.
// Static, UI thread only; no operation ever throws.
class WindowsToast
{
public:
    WindowsToast() = delete;

    // Runs the script in setup mode unless a setup run has succeeded in this process already.
    static QCoro::Task<bool> ensureSetup();
    // Shows one toast; true when the script ended with exit code 0. While no setup run has
    // succeeded, runs setup first and shows the toast whatever setup answered.
    static QCoro::Task<bool> show(QString title, QString body, QString launch);
    // Outcome of the latest script run.
    static QString lastResult();

    // Which program stands for PowerShell and which clock times its 25 s limit; forgets earlier
    // setup runs. Powershell on Windows and the stand-in beside this program elsewhere, unless
    // tests hand in a fake.
    static void useShell(QString program, Clock &clock);

    static constexpr auto kRunLimit = std::chrono::seconds(25);

private:
    static QCoro::Task<bool> _runScript(QProcessEnvironment environment);
    // Writes the script unless the file on disk already holds exactly its text; throws when it
    // cannot be written.
    static QString _scriptFile();
    static QProcessEnvironment _baseEnv();
};

} // namespace veyra
