#include "providers/desktop_services.h"

#include "desktop/badge_service.h"
#include "desktop/deep_link.h"
#include "desktop/foreground_service.h"
#include "desktop/notification_service.h"
#include "desktop/notification_sound_service.h"
#include "services/media_cache_service.h"
#include "utils/clock.h"
#include "utils/err.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <limits>
#include <memory>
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

// The count waiting for the badge, and since when the asks have waited.
struct BadgePacing
{
    Clock *clock = &Clock::system();
    std::optional<qint64> latest;
    std::optional<QDateTime> firstAsk;
    std::unique_ptr<ClockTimer> timer;
};

BadgePacing &badgePacing()
{
    static BadgePacing pacing = [] {
        // A timer of the system clock must not outlive the event loop it runs on.
        if (QCoreApplication *application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                [] { badgePacing().timer.reset(); });
        return BadgePacing {};
    }();
    return pacing;
}

// The spent timer stays until the next ask: a timer is never destroyed inside its own callback.
void sendWaitingBadge()
{
    BadgePacing &pacing = badgePacing();
    pacing.firstAsk.reset();
    if (const std::optional<qint64> count = std::exchange(pacing.latest, std::nullopt))
        startDetached(sendBadge(*count), QStringLiteral("BadgeService.updateBadge"));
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
    BadgePacing &pacing = badgePacing();
    const QDateTime now = pacing.clock->now();
    // A clock set back starts the wait afresh rather than stretching it.
    if (!pacing.firstAsk || pacing.firstAsk->msecsTo(now) < 0)
        pacing.firstAsk = now;
    pacing.latest = count;
    const qint64 left = kBadgeLongest.count() - pacing.firstAsk->msecsTo(now);
    const std::chrono::milliseconds delay { std::clamp<qint64>(left, 0, kBadgeSettle.count()) };
    pacing.timer = pacing.clock->singleShot(delay, sendWaitingBadge);
}

void setBadgeClock(Clock &clock)
{
    BadgePacing &pacing = badgePacing();
    pacing.timer.reset();
    pacing.latest.reset();
    pacing.firstAsk.reset();
    pacing.clock = &clock;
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
