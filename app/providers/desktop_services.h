#pragma once

#include "providers/app_state_services.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

namespace veyra {

class Clock;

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

// Sends the unread count to the taskbar badge through a fresh BadgeService, without waiting. Every
// message of a burst asks with the count the list gave: the latest count is sent once the asks
// have paused for kBadgeSettle, and no later than kBadgeLongest after the first of them, so a
// burst costs one badge update (and one write of its stored result) and a steady stream one each
// kBadgeLongest. A count beyond the channel's integer range shows as the largest it can carry.
void updateTaskbarBadge(qint64 count);
constexpr std::chrono::milliseconds kBadgeSettle { 1000 };
constexpr std::chrono::milliseconds kBadgeLongest { 5000 };
// Which clock paces the badge; the system's unless tests hand in a fake. A count still waiting is
// dropped.
void setBadgeClock(Clock &clock);

// The store's desktop services as the running program has them: the process-wide keep-alive,
// badge (paced as above), notification, notification-sound and media-cache services, the sound
// played once for all the asks of a turn of the event loop. The machine and process members stay
// empty, so the store takes the process's own.
AppStateServices desktopAppStateServices();

} // namespace veyra
