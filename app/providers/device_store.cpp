/*
 * Holds this device, the other devices and the unlock prompt state, and writes them for the
 * sign-in steps and push events; the loads and device commands are implemented in
 * device_store_commands.cpp. Most writers emit devicesChanged once at the end, while
 * clearForSignIn and markUnlocked leave the notification to whatever follows them. markLocked also
 * overtakes every load still under way, so their answers cannot replace the lock it sets.
 */
#include "providers/device_store.h"

#include "providers/conversation_store.h"
#include "providers/device_labels.h"
#include "providers/sign_in_generation.h"

#include <algorithm>

namespace veyra {

DeviceStore::DeviceStore(ApiService &api, const SignInGeneration &generation, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_generation(generation)
{ }

std::optional<DeviceModel> DeviceStore::desktopPeer() const
{
    return firstDesktopPeer(m_value.otherDevices);
}

QString DeviceStore::deviceStatusLineText(const ConversationStore &conversations) const
{
    // With this device known, its own lock reason is shown and the phone list comes only from the
    // loaded other devices.
    const std::optional<DeviceModel> &selfDevice = m_value.selfDevice;
    QList<DeviceModel> devices;
    if (!selfDevice) {
        // A phone known only from a push event counts as online.
        for (const auto &[chatId, deviceType] : conversations.pairedDeviceTypes()) {
            DeviceModel paired;
            paired.deviceType = deviceType;
            paired.isOnline = true;
            devices << paired;
        }
    }
    devices << m_value.otherDevices;
    return deviceStatusLine(
        isLocked(), isMuted(), selfDevice ? selfDevice->lockReason : std::nullopt, devices);
}

void DeviceStore::setSelfDevice(std::optional<DeviceModel> device)
{
    m_value.selfDevice = std::move(device);
    notify();
}

// Keeps selfDevice and devicesError, and notifies nobody; the sign-in steps write after this.
void DeviceStore::clearForSignIn()
{
    m_revokedMessage.reset();
    m_value.pendingUnlockPrompt.reset();
    m_value.unlockRejectReason.reset();
    m_value.otherDevices.clear();
    m_value.unlockRequests.clear();
}

void DeviceStore::clear()
{
    // The revoked message lives outside m_value, so it survives this reset.
    m_value = {};
    notify();
}

void DeviceStore::setRevokedMessage(std::optional<QString> message)
{
    m_revokedMessage = std::move(message);
    notify();
}

void DeviceStore::markLocked(const std::optional<QString> &reason)
{
    // Whatever a load started before the event answers, the lock came after it.
    overtakeLoads();
    std::optional<DeviceModel> &selfDevice = m_value.selfDevice;
    // The placeholder has no id, so requestUnlock refuses until a load fills this device in.
    if (!selfDevice) {
        DeviceModel placeholder;
        placeholder.deviceType = QStringLiteral("desktop");
        placeholder.isLocked = true;
        selfDevice = placeholder;
    } else {
        // Rebuilt through copyWith with true and the reason.
        selfDevice = selfDevice->copyWith(true, reason);
    }
    notify();
}

void DeviceStore::markUnlocked()
{
    std::optional<DeviceModel> &selfDevice = m_value.selfDevice;
    // When this device is unknown there is nothing to unlock and the call does nothing.
    if (selfDevice)
        selfDevice = selfDevice->copyWith(false, QString());
}

void DeviceStore::setUnlockRejectReason(const QString &reason)
{
    m_value.unlockRejectReason = reason;
    notify();
}

void DeviceStore::promptUnlockRequest(const UnlockRequestModel &request)
{
    // Known by id: a repeated request is not listed twice, but the prompt still takes the newer
    // copy passed in.
    const bool known = std::any_of(m_value.unlockRequests.begin(), m_value.unlockRequests.end(),
        [&request](const UnlockRequestModel &known) { return known.id == request.id; });
    if (!known)
        m_value.unlockRequests.prepend(request);
    m_value.pendingUnlockPrompt = request;
    notify();
}

} // namespace veyra
