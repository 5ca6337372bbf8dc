/*
 * Loads this device, the account's other devices and the pending unlock requests into the store,
 * and spots a revoked device in a failed answer. loadSelfDevice() and loadDevices() parse the
 * whole answer before assigning anything, then emit changed(). A failed answer goes to
 * _maybeHandleRevoked(), which takes the revocation text out of a 401 error that carries the
 * marker.
 */
#include "providers/app_state.h"
#include "utils/err.h"

#include <QPointer>

namespace veyra {

namespace {

const QString kDevicesFailed = QStringLiteral("设备列表加载失败，请检查网络后重试");
const QString kRevokedMarker = QStringLiteral("DEVICE_REVOKED");

// A key that yields no array gives an empty list, not a failure.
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

// Returns true when the answer contains this device and false when it does not. It returns none on
// a failed answer, an exception or a store that is gone, leaving the lists unchanged.
QCoro::Task<std::optional<bool>> AppState::loadSelfDevice()
{
    QPointer self(this);
    try {
        const ApiResponse response = co_await m_api.getSelfDevice();
        if (!self)
            co_return std::nullopt;
        if (!response.isSuccess() || !response.data) {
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
        m_selfDevice = std::move(selfDevice);
        m_otherDevices = std::move(others);
        m_unlockRequests = std::move(requests);
        Q_EMIT changed();
        co_return m_selfDevice.has_value();
    } catch (...) {
        co_return std::nullopt;
    }
}

// On failure the error text is set and the lists are left as they were.
QCoro::Task<> AppState::loadDevices()
{
    QPointer self(this);
    try {
        const ApiResponse response = co_await m_api.listDevices();
        if (!self)
            co_return;
        if (!response.isSuccess() || !response.data) {
            _maybeHandleRevoked(response.statusCode, response.error);
            m_devicesError = kDevicesFailed;
            Q_EMIT changed();
            co_return;
        }
        const Json &body = *response.data;
        const QList<DeviceModel> devices = devicesOf(body, "devices");
        const std::optional<QString> currentId = json::lenientString(body, "current_device_id");
        QList<UnlockRequestModel> requests = requestsOf(body, "unlock_requests");
        std::optional<DeviceModel> selfDevice;
        QList<DeviceModel> others;
        // Splits one list by current_device_id. For example, devices A, B, C with current "B" give
        // this device B and others A and C. A second entry with B's id is dropped, not added to
        // others.
        for (const DeviceModel &device : devices) {
            if (device.id == currentId) {
                if (!selfDevice)
                    selfDevice = device;
            } else {
                others << device;
            }
        }
        m_selfDevice = std::move(selfDevice);
        m_otherDevices = std::move(others);
        m_unlockRequests = std::move(requests);
        // A success clears any earlier error, so the retry prompt disappears.
        m_devicesError.reset();
        Q_EMIT changed();
    } catch (...) {
        if (!self)
            co_return;
        reportError(QStringLiteral("AppState.loadDevices"), std::current_exception());
        m_devicesError = kDevicesFailed;
        Q_EMIT changed();
    }
}

// Acts only on a 401 whose error text contains the marker. "DEVICE_REVOKED: removed" yields
// "removed". If the marker has no colon after it, it stays in the text, which is only trimmed.
void AppState::_maybeHandleRevoked(int statusCode, const std::optional<QString> &error)
{
    if (statusCode != 401 || !error || !error->contains(kRevokedMarker))
        return;
    QString message = *error;
    const qsizetype at = message.indexOf(kRevokedMarker + QLatin1Char(':'));
    if (at >= 0)
        message.remove(at, kRevokedMarker.size() + 1);
    m_revokedMessage = message.trimmed();
    Q_EMIT changed();
}

} // namespace veyra
