#pragma once

#include "providers/app_state_services.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace veyra {

// The keep-alive channel over the process's ForegroundService. The store's reconnect action is a
// plain action that starts its own work; the service awaits an asynchronous one.
class ForegroundKeepAlive final : public KeepAliveChannel
{
public:
    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> updateStatus(QString state) override;
    void setReconnectHandler(std::function<void()> handler) override;
};

// Sends the unread count to the taskbar badge through a fresh BadgeService, without waiting: the
// latest count asked for within a turn of the event loop, once, when the loop comes round. A count
// beyond the channel's integer range shows as the largest it can carry.
void updateTaskbarBadge(qint64 count);

// The store's desktop services as the running program has them: the process-wide keep-alive,
// badge, notification, notification-sound and media-cache services, the sound played once for all
// the asks of a turn of the event loop. The machine and process members stay empty, so the store
// takes the process's own.
AppStateServices desktopAppStateServices();

} // namespace veyra
