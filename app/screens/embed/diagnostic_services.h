#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace veyra {

class NotificationSoundService;

// What the diagnostics page reads beyond the store and the preferences: the keep-alive pieces,
// the notification sound and the system's version. The program's are the process's; tests put
// in their own. A check left unset answers false.
struct DiagnosticServices
{
    std::function<QCoro::Task<bool>()> foregroundRunning;
    std::function<QCoro::Task<bool>()> batteryIgnoring;
    NotificationSoundService *sounds = nullptr;
    std::function<QString()> systemVersion;

    // The running program's; the root hands them to the pages through the screen context.
    static DiagnosticServices system();
};

} // namespace veyra
