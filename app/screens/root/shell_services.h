#pragma once

#include "providers/app_state_services.h"
#include "screens/root/program_services.h"
#include "screens/root/system_services.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace veyra {

// What the root application and its start screens take from the process. Tests hand in their
// own; system() gives the running program's.
struct ShellServices
{
    ProgramServices program;
    SystemServices systemServices;
    // Starts the tray; answers why it failed, none when it started.
    std::function<QCoro::Task<std::optional<QString>>()> startTray;
    // Runs the action once after the next frame of the window is drawn.
    std::function<void(std::function<void()>)> afterFirstFrame;
    // What the application store is built with when it is first looked up.
    std::function<AppStateServices()> storeServices;

    static ShellServices system();
};

} // namespace veyra
