#pragma once

#include "services/websocket_service.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace veyra {

class AppLifecycleSource;
class Clock;
class DataProtector;
class PreferenceStore;
class RandomSource;
class UnifiedAccountService;

// The keep-alive service as the store drives it: start or stop it, tell it the push channel's
// state ("connecting", "connected" or "disconnected"), and hand it the action it runs when the
// system asks for a reconnect. Its calls catch and report their own failures.
class KeepAliveChannel
{
public:
    virtual ~KeepAliveChannel() = default;
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> updateStatus(QString state) = 0;
    virtual void setReconnectHandler(std::function<void()> handler) = 0;
};

// One message toast as the notification service shows it; an empty title shows "新消息". A forced
// toast ignores the message-notification switch.
struct MessageToast
{
    QString body;
    QString title;
    std::optional<QString> chatId = std::nullopt;
    std::optional<QString> payload = std::nullopt;
    bool force = false;
};

// What the store takes from the desktop integration and from the machine. The desktop services
// are required; every other member left empty means the process's own (the system clock and
// protector, the process's preference store, Qt's lifecycle, the partner-account service, the host
// name, the program version, a real push connection). The running program's come from
// desktopAppStateServices() (providers/desktop_services.h).
struct AppStateServices
{
    // ---- Desktop integration ----
    KeepAliveChannel *keepAlive = nullptr;
    // One-time starts of the notification sound service and of the notification service.
    std::function<QCoro::Task<>()> initSounds;
    std::function<QCoro::Task<>()> initNotifications;
    std::function<QCoro::Task<>(MessageToast toast)> showMessageNotification;
    // Answers whether a sound played.
    std::function<QCoro::Task<bool>()> playNotificationSound;
    // Sends the total unread count to the taskbar badge; never fails.
    std::function<void(qint64 count)> updateBadge;
    // Starts fetching the media into the disk cache; never fails.
    std::function<void(QStringList urls)> prefetchMedia;
    // The launch link of a card that points at a consultation page of the server, else none.
    // Left empty, message toasts carry no such link.
    std::function<std::optional<QString>(const Json &card)> consultPayloadOfCard;

    // ---- Machine and process ----
    DataProtector *protector = nullptr;
    PreferenceStore *preferences = nullptr;
    Clock *clock = nullptr;
    RandomSource *random = nullptr;
    AppLifecycleSource *lifecycle = nullptr;
    UnifiedAccountService *unifiedAccount = nullptr;
    WebSocketService::Connector wsConnector;
    std::function<QString()> hostName;
    // None when the running program's version cannot be read.
    std::function<std::optional<QString>()> appVersion;
};

} // namespace veyra
