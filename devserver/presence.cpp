#include "devserver/dev_server.h"
#include "devserver/routes.h"

#include <QWebSocket>

#include <algorithm>

namespace veyra::devserver {

namespace {

// The types of the user's devices that have a push socket open, each once.
Json onlineDeviceTypes(DevServer &server, const QString &userId)
{
    QStringList types;
    for (DevDevice *device : server.state().devicesOf(userId)) {
        if (server.pushChannel().isDeviceOnline(userId, device->id)
            && !types.contains(device->deviceType))
            types << device->deviceType;
    }
    Json list = Json::array();
    for (const QString &type : types)
        list.push_back(type.toStdString());
    return list;
}

void announceUser(DevServer &server, const QString &userId, bool online)
{
    const Json frame { { "type", "user_status" }, { "user_id", userId.toStdString() },
        { "online", online } };
    for (DevFriend *friendship : server.state().social().friendsOf(userId))
        server.push(friendship->friendUserId, frame);
}

// A phone of the account came or went: the account's other devices hear which device types are
// online now, or that no phone is.
void announcePhone(DevServer &server, const QString &userId)
{
    const Json types = onlineDeviceTypes(server, userId);
    const bool phoneOnline = std::find(types.begin(), types.end(), Json("mobile")) != types.end();
    const Json frame = phoneOnline
        ? Json { { "type", "paired_device_online" }, { "user_id", userId.toStdString() },
              { "device_types", types } }
        : Json { { "type", "paired_device_offline" }, { "user_id", userId.toStdString() } };
    server.push(userId, frame);
}

} // namespace

void addPresence(DevServer &server)
{
    QObject::connect(&server.pushChannel(), &PushChannel::deviceSocketChanged, &server,
        [&server](const QString &userId, const QString &deviceId, bool open) {
            if (!server.pushChannel().announcesPresence())
                return;
            const qsizetype sockets = server.sockets(userId).size();
            // The first socket of a user opens, or the last one closes.
            if ((open && sockets == 1) || (!open && sockets == 0))
                announceUser(server, userId, open);
            const DevDevice *device
                = deviceId.isEmpty() ? nullptr : server.state().deviceById(deviceId);
            if (device && device->deviceType == QLatin1String("mobile"))
                announcePhone(server, userId);
        });
}

} // namespace veyra::devserver
