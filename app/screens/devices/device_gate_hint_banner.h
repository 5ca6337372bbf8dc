#pragma once

#include <QLabel>

namespace veyra {

// The short hint the lock gate shows across the top of the window, above the lock overlay.
class DeviceGateHintBanner : public QLabel
{
    Q_OBJECT

public:
    explicit DeviceGateHintBanner(QWidget *parent = nullptr);

    // Lays the banner across the top of its parent at that width.
    void placeIn(const QRect &area);
};

} // namespace veyra
