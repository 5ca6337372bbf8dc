#pragma once

#include "models/device_model.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace veyra {

class AppState;

// This device and the account's other devices: locks, mutes, unlock requests and the forced
// sign-out text the device lock gate shows. Only the application store writes it; screens read
// it and listen to `devicesChanged()`.
class DeviceStore : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<DeviceModel> &selfDevice() const { return m_value.selfDevice; }
    QList<DeviceModel> otherDevices() const { return m_value.otherDevices; }
    QList<UnlockRequestModel> unlockRequests() const { return m_value.unlockRequests; }
    const std::optional<QString> &devicesError() const { return m_value.devicesError; }
    const std::optional<UnlockRequestModel> &pendingUnlockPrompt() const
    {
        return m_value.pendingUnlockPrompt;
    }
    const std::optional<QString> &unlockRejectReason() const { return m_value.unlockRejectReason; }
    // Outlives a sign-out: the gate still shows it on the sign-in page until acknowledged.
    const std::optional<QString> &revokedMessage() const { return m_revokedMessage; }

    bool isLocked() const { return m_value.selfDevice && m_value.selfDevice->isLocked; }
    bool isMuted() const { return m_value.selfDevice && m_value.selfDevice->isMuted; }
    std::optional<DeviceModel> desktopPeer() const;

Q_SIGNALS:
    void devicesChanged();

private:
    friend class AppState;

    struct Value
    {
        std::optional<DeviceModel> selfDevice;
        QList<DeviceModel> otherDevices;
        QList<UnlockRequestModel> unlockRequests;
        std::optional<QString> devicesError;
        std::optional<UnlockRequestModel> pendingUnlockPrompt;
        std::optional<QString> unlockRejectReason;
    };

    void notify() { Q_EMIT devicesChanged(); }

    Value m_value;
    std::optional<QString> m_revokedMessage;
};

} // namespace veyra
