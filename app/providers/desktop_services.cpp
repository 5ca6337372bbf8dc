#include "providers/desktop_services.h"

#include "desktop/badge_service.h"
#include "desktop/deep_link.h"
#include "desktop/foreground_service.h"
#include "desktop/notification_service.h"
#include "desktop/notification_sound_service.h"
#include "services/media_cache_service.h"
#include "utils/err.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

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

// Runs once the event loop comes round, after what the current turn still does.
void whenTheLoopTurns(std::function<void()> action)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

// A burst of messages answered in one turn asks for a sound each: they would all start at the
// same moment, and each costs its synthesis and a file write on this thread. One plays for all
// the asks of a turn, which share its answer.
QCoro::Task<bool> playOnceATurn()
{
    static std::optional<bool> playedThisTurn;
    if (playedThisTurn)
        co_return *playedThisTurn;
    const bool played = co_await NotificationSoundService::instance().play();
    playedThisTurn = played;
    whenTheLoopTurns([] { playedThisTurn.reset(); });
    co_return played;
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
    // Every message of a burst asks with the count the list gave: the latest count of a turn is
    // sent once, when the loop comes round, rather than a badge update (and its stored result)
    // for each.
    static std::optional<qint64> latest;
    const bool asked = latest.has_value();
    latest = count;
    if (asked)
        return;
    whenTheLoopTurns([] {
        startDetached(sendBadge(*std::exchange(latest, std::nullopt)),
            QStringLiteral("BadgeService.updateBadge"));
    });
}

AppStateServices desktopAppStateServices()
{
    static ForegroundKeepAlive keepAlive;
    AppStateServices services;
    services.keepAlive = &keepAlive;
    services.initSounds = [] { return NotificationSoundService::instance().init(); };
    services.initNotifications = [] { return NotificationService::instance().init(); };
    services.showMessageNotification = showMessageToast;
    services.playNotificationSound = playOnceATurn;
    services.updateBadge = updateTaskbarBadge;
    services.prefetchMedia = prefetchIntoMediaCache;
    services.consultPayloadOfCard = [](const Json &card) { return consultPayloadOfCard(card); };
    return services;
}

} // namespace veyra
