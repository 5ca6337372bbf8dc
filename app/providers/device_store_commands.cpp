/*
 * Loads this device and the device list and runs the device commands, each with a guard against
 * stale answers. Every load makes a new SharedWait the newest, and only the newest load's answer
 * is written; a load captures the sign-in generation before its request and drops the answer if a
 * sign-in happened meanwhile. Each load finishes its own wait, then waits until whichever load is
 * newest by then has finished, so all callers see the latest lists. Commands await the server,
 * reload the device list, then answer none or an error text.
 */
#include "providers/device_store.h"
#include "providers/sign_in_generation.h"
#include "services/api_service.h"
#include "utils/err.h"
#include "utils/shared_wait.h"

#include <QPointer>

namespace veyra {

namespace {

const QString kDevicesFailed = QStringLiteral("设备列表加载失败，请检查网络后重试");
const QString kRevokedMarker = QStringLiteral("DEVICE_REVOKED");

// A missing or non-array entry gives an empty list rather than failing.
QList<DeviceModel> devicesOf(const Json &body, const char *key)
{
    QList<DeviceModel> devices;
    if (const std::optional<Json> list = json::lenientArray(body, key)) {
        for (const Json &device : *list)
            devices << DeviceModel::fromJson(device);
    }
    return devices;
}

QList<UnlockRequestModel> requestsOf(const Json &body, const char *key)
{
    QList<UnlockRequestModel> requests;
    if (const std::optional<Json> list = json::lenientArray(body, key)) {
        for (const Json &request : *list)
            requests << UnlockRequestModel::fromJson(request);
    }
    return requests;
}

} // namespace

std::shared_ptr<SharedWait> DeviceStore::startLoad()
{
    // Replacing the pointer is what makes every earlier load stale: isNewest compares by identity.
    m_newestLoad = std::make_shared<SharedWait>();
    return m_newestLoad;
}

void DeviceStore::overtakeLoads()
{
    // A fresh wait that is already finished: no load under way is the newest any more, and
    // newestLoadDone returns at once.
    startLoad()->finish();
}

QCoro::Task<> DeviceStore::newestLoadDone()
{
    QPointer self(this);
    // Loops because another load may become the newest while this one waits; it stops once the
    // current newest is done or the store is destroyed.
    while (self && !m_newestLoad->isDone()) {
        // Named: g++ 12 mishandles braced temporaries inside co_await.
        SharedWait::Awaiter awaiter { m_newestLoad };
        co_await awaiter;
    }
}

QCoro::Task<std::optional<bool>> DeviceStore::loadSelfDevice()
{
    QPointer self(this);
    const std::shared_ptr<SharedWait> load = startLoad();
    const std::optional<bool> known = co_await fetchSelfDevice(load);
    // Finished before waiting on the newest, so anything waiting on this load wakes even when a
    // later load is still running.
    load->finish();
    if (!self)
        co_return known;
    // Returns at once when this load is still the newest, since it has just finished.
    co_await newestLoadDone();
    co_return known;
}

QCoro::Task<std::optional<bool>> DeviceStore::fetchSelfDevice(std::shared_ptr<SharedWait> load)
{
    QPointer self(this);
    // Captured before the request so an answer that arrives after a new sign-in is dropped.
    const quint64 generation = m_generation.current();
    try {
        const ApiResponse response = co_await m_api.getSelfDevice();
        if (!self || !m_generation.isCurrent(generation))
            co_return std::nullopt;
        if (!response.isSuccess() || !response.data) {
            // A revocation holds whatever came after the request.
            _maybeHandleRevoked(response.statusCode, response.error);
            co_return std::nullopt;
        }
        const Json &body = *response.data;
        const std::optional<Json> device = json::lenientObject(body, "device");
        // Read everything before changing anything, so a malformed answer leaves the store as
        // it was.
        std::optional<DeviceModel> selfDevice
            = device ? std::optional(DeviceModel::fromJson(*device)) : std::nullopt;
        QList<DeviceModel> others = devicesOf(body, "other_devices");
        QList<UnlockRequestModel> requests = requestsOf(body, "pending_unlock_requests");
        // Whether the server knows this device holds however late the answer came.
        if (!isNewest(load))
            co_return selfDevice.has_value();
        m_value.selfDevice = std::move(selfDevice);
        m_value.otherDevices = std::move(others);
        m_value.unlockRequests = std::move(requests);
        notify();
        co_return m_value.selfDevice.has_value();
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> DeviceStore::reloadSelfDevice()
{
    co_await loadSelfDevice();
}

QCoro::Task<> DeviceStore::loadDevices()
{
    QPointer self(this);
    const std::shared_ptr<SharedWait> load = startLoad();
    co_await fetchDevices(load);
    load->finish();
    if (self)
        co_await newestLoadDone();
}

QCoro::Task<> DeviceStore::fetchDevices(std::shared_ptr<SharedWait> load)
{
    QPointer self(this);
    // Same generation rule as fetchSelfDevice.
    const quint64 generation = m_generation.current();
    try {
        const ApiResponse response = co_await m_api.listDevices();
        if (!self || !m_generation.isCurrent(generation))
            co_return;
        if (!response.isSuccess() || !response.data) {
            // A revocation is recorded even from a stale answer; only the list error depends on
            // being newest.
            _maybeHandleRevoked(response.statusCode, response.error);
            if (!isNewest(load))
                co_return;
            m_value.devicesError = kDevicesFailed;
            notify();
            co_return;
        }
        const Json &body = *response.data;
        const QList<DeviceModel> devices = devicesOf(body, "devices");
        const std::optional<QString> currentId = json::lenientString(body, "current_device_id");
        QList<UnlockRequestModel> requests = requestsOf(body, "unlock_requests");
        if (!isNewest(load))
            co_return;
        std::optional<DeviceModel> selfDevice;
        QList<DeviceModel> others;
        // Splits by the server's current id: the first match becomes this device, later duplicates
        // of that id are dropped, the rest are others; with no current_device_id nothing matches,
        // so every device is an other and selfDevice becomes none.
        for (const DeviceModel &device : devices) {
            if (device.id == currentId) {
                if (!selfDevice)
                    selfDevice = device;
            } else {
                others << device;
            }
        }
        m_value.selfDevice = std::move(selfDevice);
        m_value.otherDevices = std::move(others);
        m_value.unlockRequests = std::move(requests);
        // A successful newest answer clears any earlier load error.
        m_value.devicesError.reset();
        notify();
    } catch (...) {
        // An exception after a new sign-in or the store's destruction is not reported at all.
        if (!self || !m_generation.isCurrent(generation))
            co_return;
        reportError(QStringLiteral("AppState.loadDevices"), std::current_exception());
        if (!isNewest(load))
            co_return;
        m_value.devicesError = kDevicesFailed;
        notify();
    }
}

void DeviceStore::_maybeHandleRevoked(int statusCode, const std::optional<QString> &error)
{
    // Only a 401 whose error carries the marker counts as a revocation.
    if (statusCode != 401 || !error || !error->contains(kRevokedMarker))
        return;
    QString message = *error;
    // Strips the first "DEVICE_REVOKED:" and trims, so "DEVICE_REVOKED: removed" becomes
    // "removed"; without the colon the text is kept whole.
    const qsizetype at = message.indexOf(kRevokedMarker + QLatin1Char(':'));
    if (at >= 0)
        message.remove(at, kRevokedMarker.size() + 1);
    m_revokedMessage = message.trimmed();
    notify();
}

QCoro::Task<std::optional<QString>> DeviceStore::afterDeviceCommand(
    ApiResponse response, QString failureText)
{
    // The list is reloaded whether the command succeeded or not, before the answer is given.
    co_await loadDevices();
    if (response.isSuccess())
        co_return std::nullopt;
    co_return response.errorOr(failureText);
}

QCoro::Task<std::optional<QString>> DeviceStore::runDeviceCommand(
    QCoro::Task<ApiResponse> command, QString failureText)
{
    QPointer self(this);
    ApiResponse response = co_await std::move(command);
    // A store destroyed during the request answers none, without touching members.
    if (!self)
        co_return std::nullopt;
    co_return co_await afterDeviceCommand(std::move(response), std::move(failureText));
}

QCoro::Task<std::optional<QString>> DeviceStore::lockDevice(QString deviceId)
{
    return runDeviceCommand(m_api.lockDevice(std::move(deviceId)), QStringLiteral("锁定失败"));
}

QCoro::Task<std::optional<QString>> DeviceStore::unlockDevice(QString deviceId)
{
    return runDeviceCommand(m_api.unlockDevice(std::move(deviceId)), QStringLiteral("解锁失败"));
}

QCoro::Task<std::optional<QString>> DeviceStore::remoteLogoutDevice(QString deviceId)
{
    return runDeviceCommand(
        m_api.remoteLogoutDevice(std::move(deviceId)), QStringLiteral("退出失败"));
}

QCoro::Task<std::optional<QString>> DeviceStore::renameDevice(QString deviceId, QString newName)
{
    return runDeviceCommand(
        m_api.renameDevice(std::move(deviceId), std::move(newName)), QStringLiteral("重命名失败"));
}

QCoro::Task<std::optional<QString>> DeviceStore::setDeviceMute(
    std::optional<QString> deviceId, bool allDevices, bool muted)
{
    return runDeviceCommand(
        m_api.setDeviceMute(allDevices, std::move(deviceId), muted), QStringLiteral("设置失败"));
}

QCoro::Task<std::optional<QString>> DeviceStore::resolveUnlockRequest(
    QString requestId, bool approve, std::optional<QString> reason)
{
    QPointer self(this);
    ApiResponse response = co_await m_api.resolveUnlockRequest(requestId, approve, reason);
    if (!self)
        co_return std::nullopt;
    // The reload below notifies.
    m_value.pendingUnlockPrompt.reset();
    co_return co_await afterDeviceCommand(std::move(response), QStringLiteral("处理失败"));
}

QCoro::Task<std::optional<QString>> DeviceStore::requestUnlock(std::optional<QString> note)
{
    QPointer self(this);
    const std::optional<DeviceModel> &selfDevice = m_value.selfDevice;
    // Refused before any request when this device is unknown or has no id yet, e.g. the
    // placeholder from markLocked.
    if (!selfDevice || selfDevice->id.isEmpty())
        co_return QStringLiteral("本机还没登记为登录设备，无法申请解锁");
    // Cleared without notifying; the reload after the request notifies.
    m_value.unlockRejectReason.reset();
    const ApiResponse response = co_await m_api.requestDeviceUnlock(selfDevice->id, note);
    if (!self)
        co_return std::nullopt;
    // Reloads this device, not the device list as the other commands do.
    co_await loadSelfDevice();
    if (response.isSuccess())
        co_return std::nullopt;
    co_return response.errorOr(QStringLiteral("申请失败"));
}

void DeviceStore::dismissUnlockPrompt()
{
    m_value.pendingUnlockPrompt.reset();
    notify();
}

} // namespace veyra
