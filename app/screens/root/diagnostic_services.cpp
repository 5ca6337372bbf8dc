/*
 * Fills the diagnostics page's services with the running program's checks: whether the foreground
 * service runs, whether battery optimisation is ignored, the process's notification sound and the
 * system's product name.
 */
#include "screens/embed/diagnostic_services.h"

#include "desktop/battery_optimization.h"
#include "desktop/foreground_service.h"
#include "desktop/notification_sound_service.h"

#include <QSysInfo>

namespace veyra {

DiagnosticServices DiagnosticServices::system()
{
    DiagnosticServices services;
    // Each check is a lambda, so the system is asked when the page calls it, not when system()
    // builds the set.
    services.foregroundRunning = [] { return ForegroundService::isRunning(); };
    services.batteryIgnoring = [] { return BatteryOptimization::isIgnoring(); };
    services.sounds = &NotificationSoundService::instance();
    services.systemVersion = [] { return QSysInfo::prettyProductName(); };
    return services;
}

} // namespace veyra
