#pragma once

#include "models/device_model.h"
#include "services/api_response.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace veyra {

class ApiService;
class ConversationStore;
class SharedWait;
class SignInGeneration;

// This device and the account's other devices: locks, mutes, unlock requests and the forced
// sign-out text the device lock gate shows. It loads them and runs the device commands; screens
// read it and listen to `devicesChanged()`.
class DeviceStore : public QObject
{
    Q_OBJECT

public:
    DeviceStore(ApiService &api, const SignInGeneration &generation, QObject *parent = nullptr);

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
    // The one-line multi-device status of the status strip: this device, the other devices, and
    // a paired phone known only from a push event.
    QString deviceStatusLineText(const ConversationStore &conversations) const;

    // ---- Loads ----
    // Loads run side by side (push events start them) and their answers may arrive in any order:
    // only the answer to the newest one is taken, so a late answer to an older one never brings
    // back a lock, or an unlock, that came after it. A load whose answer was not taken completes
    // when the newest one has, so its caller still finds the newest lists.

    // True when the server knows this device, false when it answered without one, none on any
    // failure.
    QCoro::Task<std::optional<bool>> loadSelfDevice();
    // The same, for callers that do not wait for the answer.
    QCoro::Task<> reloadSelfDevice();
    QCoro::Task<> loadDevices();

    // ---- Device commands ----
    // Each reloads the device list, whatever the answer, and answers none on success, else the
    // server's text or the command's own. A transport failure reaches the caller, and the reload
    // is then skipped.

    QCoro::Task<std::optional<QString>> lockDevice(QString deviceId);
    QCoro::Task<std::optional<QString>> unlockDevice(QString deviceId);
    QCoro::Task<std::optional<QString>> remoteLogoutDevice(QString deviceId);
    QCoro::Task<std::optional<QString>> renameDevice(QString deviceId, QString newName);
    QCoro::Task<std::optional<QString>> setDeviceMute(
        std::optional<QString> deviceId, bool allDevices, bool muted);
    QCoro::Task<std::optional<QString>> resolveUnlockRequest(
        QString requestId, bool approve, std::optional<QString> reason = std::nullopt);
    // Asks the account's other devices to unlock this one; reloads this device afterwards.
    QCoro::Task<std::optional<QString>> requestUnlock(std::optional<QString> note);
    void dismissUnlockPrompt();

    // ---- Written by the sign-in steps and the push events of the store ----

    // What a device registration answered about this device.
    void setSelfDevice(std::optional<DeviceModel> device);
    // A new sign-in starts without the earlier one's prompts, texts and other devices.
    void clearForSignIn();
    // Signing out; the forced sign-out text stays until it is acknowledged or the next sign-in.
    void clear();
    void setRevokedMessage(std::optional<QString> message);
    void markLocked(const std::optional<QString> &reason);
    // Notifies nobody: the reload that follows does.
    void markUnlocked();
    void setUnlockRejectReason(const QString &reason);
    // Adds the request unless known, and makes it the one the prompt shows.
    void promptUnlockRequest(const UnlockRequestModel &request);

Q_SIGNALS:
    void devicesChanged();

private:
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
    // Makes a new load the newest.
    std::shared_ptr<SharedWait> startLoad();
    bool isNewest(const std::shared_ptr<SharedWait> &load) const { return load == m_newestLoad; }
    // For news that is newer than any answer under way: none of those answers is taken.
    void overtakeLoads();
    // Until the newest load has completed, whichever that is by then.
    QCoro::Task<> newestLoadDone();
    // The answer is taken only while `load` is the newest. Neither fails.
    QCoro::Task<std::optional<bool>> fetchSelfDevice(std::shared_ptr<SharedWait> load);
    QCoro::Task<> fetchDevices(std::shared_ptr<SharedWait> load);
    void _maybeHandleRevoked(int statusCode, const std::optional<QString> &error);
    // Awaits one device command, then answers as afterDeviceCommand does.
    QCoro::Task<std::optional<QString>> runDeviceCommand(
        QCoro::Task<ApiResponse> command, QString failureText);
    QCoro::Task<std::optional<QString>> afterDeviceCommand(
        ApiResponse response, QString failureText);

    ApiService &m_api;
    const SignInGeneration &m_generation;
    // The device load whose answer is taken; none, or one complete at once, when news overtook
    // every load.
    std::shared_ptr<SharedWait> m_newestLoad;
    Value m_value;
    std::optional<QString> m_revokedMessage;
};

} // namespace veyra
