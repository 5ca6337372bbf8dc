#pragma once

#include <QWidget>

namespace veyra {

// Wraps the whole screen stack so that the lock overlay and the dialogs of this device's locks
// can cover every page. For now it only holds the stack; the lock handling joins it later.
class DeviceLockGate : public QWidget
{
    Q_OBJECT

public:
    // Takes `child` and lets it fill the gate.
    explicit DeviceLockGate(QWidget *child, QWidget *parent = nullptr);
};

} // namespace veyra
