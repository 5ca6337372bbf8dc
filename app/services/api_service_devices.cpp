/*
 * Builds the device-management calls: registering this desktop install, listing, renaming, muting,
 * locking, unlocking, remote logout, and raising and resolving unlock requests. Per-device actions
 * build their path from kDevices, pathSegment(deviceId) and an action suffix. Registration,
 * listing, mute and unlock-request resolution use fixed paths.
 */
#include "services/api_service.h"

namespace veyra {

namespace {

// Ends with a slash so the id follows directly, while listDevices uses the path without it.
const QString kDevices = QStringLiteral("/api/devices/");

} // namespace

QCoro::Task<ApiResponse> ApiService::registerDevice(
    QString appVersion, QString deviceName, QString installId)
{
    // device_type and platform are fixed literals, and the install id, device name and app version
    // come from the caller.
    Json body {
        { "install_id", installId.toStdString() },
        { "device_type", "desktop" },
        { "device_name", deviceName.toStdString() },
        { "platform", "windows" },
        { "app_version", appVersion.toStdString() },
    };
    co_return co_await post(QStringLiteral("/api/devices/register"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::getSelfDevice()
{
    co_return co_await get(QStringLiteral("/api/devices/self"));
}

QCoro::Task<ApiResponse> ApiService::listDevices()
{
    // Passes devices as listMember along with the kMaxDevices cap.
    CallOptions options { .maxEntries = kMaxDevices, .listMember = "devices" };
    co_return co_await get(QStringLiteral("/api/devices"), {}, options);
}

QCoro::Task<ApiResponse> ApiService::renameDevice(QString deviceId, QString newName)
{
    const QString path = kDevices + pathSegment(deviceId);
    Json body { { "device_name", newName.toStdString() } };
    co_return co_await patch(path, std::move(body));
}

QCoro::Task<ApiResponse> ApiService::setDeviceMute(
    bool allDevices, std::optional<QString> deviceId, bool muted)
{
    // muted and all_devices are always sent and device_id only when given, so a device id and
    // all_devices set to true can go together.
    Json body { { "muted", muted } };
    if (deviceId)
        body["device_id"] = deviceId->toStdString();
    body["all_devices"] = allDevices;
    co_return co_await post(QStringLiteral("/api/devices/mute"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::lockDevice(QString deviceId)
{
    const QString path = kDevices + pathSegment(deviceId) + QStringLiteral("/lock");
    // The lock reason is a fixed text, not taken from the caller.
    Json body { { "reason", "手机端锁定" } };
    co_return co_await post(path, std::move(body));
}

QCoro::Task<ApiResponse> ApiService::unlockDevice(QString deviceId)
{
    const QString path = kDevices + pathSegment(deviceId) + QStringLiteral("/unlock");
    co_return co_await post(path);
}

QCoro::Task<ApiResponse> ApiService::remoteLogoutDevice(QString deviceId)
{
    const QString path = kDevices + pathSegment(deviceId) + QStringLiteral("/logout");
    co_return co_await post(path);
}

QCoro::Task<ApiResponse> ApiService::requestDeviceUnlock(
    QString deviceId, std::optional<QString> note)
{
    const QString path = kDevices + pathSegment(deviceId) + QStringLiteral("/unlock-request");
    // Without a note the body is an empty JSON object rather than no body.
    Json body = Json::object();
    if (note)
        body["note"] = note->toStdString();
    co_return co_await post(path, std::move(body));
}

QCoro::Task<ApiResponse> ApiService::resolveUnlockRequest(
    QString requestId, bool approve, std::optional<QString> reason)
{
    // Resolution is addressed by the request id, not by a device id.
    const QString path = QStringLiteral("/api/devices/unlock-requests/") + pathSegment(requestId)
        + QStringLiteral("/resolve");
    Json body { { "approve", approve } };
    if (reason)
        body["reason"] = reason->toStdString();
    co_return co_await post(path, std::move(body));
}

} // namespace veyra
