/*
 * Answers false at once; nothing is asked of the system.
 */
#include "desktop/battery_optimization.h"

namespace veyra {

QCoro::Task<bool> BatteryOptimization::isIgnoring()
{
    co_return false;
}

} // namespace veyra
