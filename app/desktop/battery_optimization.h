#pragma once

#include <QCoro/QCoroTask>

namespace veyra {

// Whether the system exempts the application from battery optimisation. A desktop has no such
// optimisation to be exempt from.
class BatteryOptimization
{
public:
    static QCoro::Task<bool> isIgnoring();
};

} // namespace veyra
