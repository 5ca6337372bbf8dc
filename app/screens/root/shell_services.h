#pragma once

#include "providers/app_state_services.h"
#include "screens/embed/diagnostic_services.h"
#include "screens/embed/embed_services.h"
#include "screens/settings/settings_services.h"
#include "screens/system_services.h"
#include "screens/update/update_prompt.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace veyra {

class Clock;
class MomentMediaPicker;
class PreferenceStore;

// What the root application and its start screens take from the process. Tests hand in their
// own; system() gives the running program's.
struct ShellServices
{
    Clock *clock = nullptr;
    PreferenceStore *preferences = nullptr;
    // Loads the configured server host.
    std::function<QCoro::Task<>()> initConfig;
    // Starts the tray; answers why it failed, none when it started.
    std::function<QCoro::Task<std::optional<QString>>()> startTray;
    // Runs the action once after the next frame of the window is drawn.
    std::function<void(std::function<void()>)> afterFirstFrame;
    UpdateServices update;
    SettingsServices settings;
    EmbedServices embed;
    DiagnosticServices diagnostics;
    // The browser, received files, the pickers, the microphone and the players.
    SystemServices systemServices;
    // Where the post editor picks its pictures and videos.
    std::shared_ptr<MomentMediaPicker> momentMedia;
    // What the application store is built with when it is first looked up.
    std::function<AppStateServices()> storeServices;

    static ShellServices system();
};

} // namespace veyra
