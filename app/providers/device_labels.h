#pragma once

#include "models/device_model.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace veyra {

// How devices are named and recognised, for the store and the screens alike. Pure functions: no
// state, no preferences, no server. The texts are the product's own Chinese texts, not keyed ones.

// ---- Pairing with the phone ----

// The title of the device-sync conversation: "我的电脑" for a desktop peer, "我的手机" otherwise.
QString deviceSyncTitle(const std::optional<QString> &deviceType);
// "mobile" when the device types of a pairing event name a mobile device; none for anything
// else, including a list that names only desktops.
std::optional<QString> peerDeviceType(const QStringList &deviceTypes);

// ---- Device status labels ----

bool isDesktopType(const std::optional<QString> &deviceType);
// The first online desktop, else the first desktop, else none.
std::optional<DeviceModel> firstDesktopPeer(const QList<DeviceModel> &devices);
// The platform, when it names a known system, wins over the type.
QString deviceTypeLabel(const std::optional<QString> &deviceType,
    const std::optional<QString> &platform = std::nullopt);
// "来自 Windows" under a message sent from a desktop; none for an unknown or missing type.
std::optional<QString> messageSourceLabel(const std::optional<QString> &deviceType);
QString deviceBrandLabel(const DeviceModel &device);
QString unlockRequestPageTitle(const UnlockRequestModel &request);
QString lockActionSubtitle(bool locked, const QString &deviceName);
QString deviceListSubtitle(const DeviceModel &device, const QDateTime &now);
// The one-line status of this desktop for the status strip.
QString deviceStatusLine(bool locked, bool muted, const std::optional<QString> &lockReason,
    const QList<DeviceModel> &devices);

} // namespace veyra
