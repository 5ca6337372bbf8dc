#pragma once

#include "models/device_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace veyra {

// What the device pages decide: the choices they offer and what they show of a device and its
// requests. Pure, so they are tested alone.

struct DeviceMenuEntry
{
    QString value; // "rename", "mute", "lock", "unlock" or "logout"
    QString text;
    bool danger = false;
};

// The actions a device's menu offers, in order. This computer can be renamed and muted only: it
// cannot lock or sign out itself from here.
QList<DeviceMenuEntry> deviceMenuEntries(const DeviceModel &device);

// Whether the "mute both sides" switch stands on: this device is known and muted, and there is at
// least one other device, every one of them muted.
bool allDevicesMuted(
    const std::optional<DeviceModel> &selfDevice, const QList<DeviceModel> &otherDevices);

// The reason a rejection sends: the typed text trimmed, or the operator's default when blank.
QString rejectReasonOrDefault(const QString &typed);

// What the note box of an unlock request says after its caption.
QString unlockRequestNote(const std::optional<QString> &note);

} // namespace veyra
