/*
 * Holds device locks at the server. callerDeviceId() finds the device behind a request's token.
 * refuseLockedDevice() lets a locked device through only to the allow-list in lockedDeviceMay(),
 * and reachesLockedDevice() filters push frames the same way.
 */
#include "devserver/locked_device.h"

#include "devserver/dev_server.h"
#include "devserver/state.h"

#include <QSet>
#include <QUrl>

namespace veyra::devserver {

namespace {

bool lockedDeviceMay(const DevRequest &request, const QString &deviceId)
{
    // Paths are compared whole and as sent, so a trailing slash or another spelling of the same
    // path is refused.
    const QString devices = QStringLiteral("/veyra/api/devices");
    // The own-device prefix percent-encodes the id, so a device id "a b" matches only as "a%20b".
    const QString own
        = devices + QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(deviceId));
    if (request.method == "GET")
        return request.path == devices || request.path == devices + QStringLiteral("/self")
            || request.path == QStringLiteral("/veyra/api/users/me");
    if (request.method == "POST")
        // Registering again is limited to the device itself by its route.
        return request.path == devices + QStringLiteral("/register")
            || request.path == own + QStringLiteral("/unlock-request")
            || request.path == own + QStringLiteral("/logout");
    return false;
}

} // namespace

QString callerDeviceId(DevServer &server, const DevRequest &request)
{
    const QByteArray authorization = request.header("authorization").value_or(QByteArray());
    // Takes everything after the length of "Bearer "; a missing header leaves an empty token.
    const QString token = QString::fromUtf8(authorization.mid(int(qstrlen("Bearer "))));
    return server.state().checkAccessToken(token, server.now()).deviceId;
}

std::optional<DevResponse> refuseLockedDevice(
    DevServer &server, const DevRequest &request, const QString &deviceId)
{
    // An empty id, an unknown device or an unlocked one passes untouched; only a locked device
    // meets the allow-list.
    const DevDevice *device = deviceId.isEmpty() ? nullptr : server.state().deviceById(deviceId);
    if (!device || !device->isLocked || lockedDeviceMay(request, deviceId))
        return std::nullopt;
    return DevResponse::error(403, lockRefusalText(*device));
}

QString lockRefusalText(const DevDevice &device)
{
    const QString reason = device.lockReason.value_or(QString()).trimmed();
    // A reason made only of spaces counts as none, and the text without the parenthesis is used.
    return reason.isEmpty() ? QStringLiteral("设备已锁定，请先申请解锁")
                            : QStringLiteral("设备已锁定（%1），请先申请解锁").arg(reason);
}

bool reachesLockedDevice(const QString &type)
{
    static const QSet<QString> deviceFrames { QStringLiteral("device_locked"),
        QStringLiteral("device_unlocked"), QStringLiteral("device_unlock_rejected"),
        QStringLiteral("device_muted"), QStringLiteral("device_revoked"),
        QStringLiteral("devices_changed"), QStringLiteral("unlock_request"),
        QStringLiteral("paired_device_online"), QStringLiteral("paired_device_offline") };
    return deviceFrames.contains(type);
}

} // namespace veyra::devserver
