#include "providers/desktop_services.h"

#include "desktop/badge_service.h"
#include "desktop/deep_link.h"
#include "desktop/foreground_service.h"
#include "desktop/notification_service.h"
#include "desktop/notification_sound_service.h"
#include "services/media_cache_service.h"
#include "utils/err.h"

#include <algorithm>
#include <limits>

namespace veyra {

namespace {

// The store's action starts its own work and returns; the service waits for nothing more.
QCoro::Task<> runReconnectAction(std::function<void()> action)
{
    action();
    co_return;
}

QCoro::Task<> sendBadge(qint64 count)
{
    constexpr qint64 largest = std::numeric_limits<int>::max();
    const int shown = int(std::clamp<qint64>(count, 0, largest));
    BadgeService badge;
    co_await badge.updateBadge(shown);
}

void prefetchIntoMediaCache(QStringList urls)
{
    startDetached(MediaCacheService::instance().prefetch(std::move(urls)),
        QStringLiteral("MediaCacheService.prefetch"));
}

QCoro::Task<> showMessageToast(MessageToast toast)
{
    MessageNotificationOptions options;
    options.chatId = std::move(toast.chatId);
    options.force = toast.force;
    options.payload = std::move(toast.payload);
    co_await NotificationService::instance().showMessageNotification(
        std::move(toast.body), std::move(toast.title), std::move(options));
}

} // namespace

QCoro::Task<> ForegroundKeepAlive::start()
{
    return ForegroundService::start();
}

QCoro::Task<> ForegroundKeepAlive::stop()
{
    return ForegroundService::stop();
}

QCoro::Task<> ForegroundKeepAlive::updateStatus(QString state)
{
    return ForegroundService::updateStatus(std::move(state));
}

void ForegroundKeepAlive::setReconnectHandler(std::function<void()> handler)
{
    ForegroundService::setReconnectHandler(
        [handler = std::move(handler)] { return runReconnectAction(handler); });
}

void updateTaskbarBadge(qint64 count)
{
    startDetached(sendBadge(count), QStringLiteral("BadgeService.updateBadge"));
}

AppStateServices desktopAppStateServices()
{
    static ForegroundKeepAlive keepAlive;
    AppStateServices services;
    services.keepAlive = &keepAlive;
    services.initSounds = [] { return NotificationSoundService::instance().init(); };
    services.initNotifications = [] { return NotificationService::instance().init(); };
    services.showMessageNotification = showMessageToast;
    services.playNotificationSound = [] { return NotificationSoundService::instance().play(); };
    services.updateBadge = updateTaskbarBadge;
    services.prefetchMedia = prefetchIntoMediaCache;
    services.consultPayloadOfCard = [](const Json &card) { return consultPayloadOfCard(card); };
    return services;
}

} // namespace veyra
