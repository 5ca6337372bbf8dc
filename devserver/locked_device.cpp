#include "devserver/locked_device.h"

#include "devserver/dev_server.h"

namespace veyra::devserver {

QString callerDeviceId(DevServer &server, const DevRequest &request)
{
    const QByteArray authorization = request.header("authorization").value_or(QByteArray());
    const QString token = QString::fromUtf8(authorization.mid(int(qstrlen("Bearer "))));
    return server.state().checkAccessToken(token, server.now()).deviceId;
}

std::optional<DevResponse> refuseLockedDevice(DevServer &server, const DevRequest &request)
{
    const QString deviceId = callerDeviceId(server, request);
    const DevDevice *device = deviceId.isEmpty() ? nullptr : server.state().deviceById(deviceId);
    if (device && device->isLocked)
        return DevResponse::error(403, QStringLiteral("设备已锁定，请先申请解锁"));
    return std::nullopt;
}

} // namespace veyra::devserver
