#include "screens/root/device_lock_gate.h"

#include <QVBoxLayout>

namespace veyra {

DeviceLockGate::DeviceLockGate(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("deviceLockGate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

} // namespace veyra
