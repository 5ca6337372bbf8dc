#include "screens/devices/device_rules.h"

#include <algorithm>

namespace veyra {

QList<DeviceMenuEntry> deviceMenuEntries(const DeviceModel &device)
{
    QList<DeviceMenuEntry> entries {
        { QStringLiteral("rename"), QStringLiteral("重命名") },
        { QStringLiteral("mute"),
            device.isMuted ? QStringLiteral("取消静音") : QStringLiteral("静音这台设备") },
    };
    if (!device.isCurrent) {
        if (device.isLocked)
            entries.append({ QStringLiteral("unlock"), QStringLiteral("解锁") });
        else
            entries.append({ QStringLiteral("lock"), QStringLiteral("锁定") });
        entries.append({ QStringLiteral("logout"), QStringLiteral("退出该设备"), true });
    }
    return entries;
}

bool allDevicesMuted(
    const std::optional<DeviceModel> &selfDevice, const QList<DeviceModel> &otherDevices)
{
    if (!selfDevice || !selfDevice->isMuted || otherDevices.isEmpty())
        return false;
    return std::all_of(otherDevices.cbegin(), otherDevices.cend(),
        [](const DeviceModel &device) { return device.isMuted; });
}

QString unlockRequestNote(const std::optional<QString> &note)
{
    // Blanks alone are what the device sent, so they are shown as they are.
    return note && !note->isEmpty() ? *note : QStringLiteral("（未填写说明）");
}

QString rejectReasonOrDefault(const QString &typed)
{
    const QString reason = typed.trimmed();
    return reason.isEmpty() ? QStringLiteral("运营者拒绝") : reason;
}

} // namespace veyra
