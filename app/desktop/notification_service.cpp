/*
 * Raises message toasts. showMessageNotification initialises the service lazily and honours the
 * notification switch unless forced. It then trims the body, flashes the taskbar button and logs
 * the result. Last, it picks a launch link and a one-line title for WindowsToast::show.
 */
#include "desktop/notification_service.h"

#include "desktop/windows_native.h"
#include "desktop/windows_toast.h"
#include "utils/debug_log.h"
#include "utils/log_categories.h"
#include "utils/preference_store.h"
#include "utils/text_cut.h"

namespace veyra {

namespace {

// The line reads "null" for a lookup that never ran (the binding failed).
QString nullAsText(const QString &text)
{
    return text.isNull() ? QStringLiteral("null") : text;
}

} // namespace

NotificationService::NotificationService(PreferenceStore &preferences)
    : m_preferences(preferences)
{ }

NotificationService &NotificationService::instance()
{
    static NotificationService service(PreferenceStore::instance());
    return service;
}

QCoro::Task<> NotificationService::init()
{
    // Nothing is read here; the flag only stops showMessageNotification from calling init again.
    _initialized = true;
    co_return;
}

QCoro::Task<bool> NotificationService::isEnabled()
{
    co_return m_preferences.getBool(QStringLiteral("settings_notifications_enabled"))
        .value_or(true);
}

QCoro::Task<> NotificationService::showMessageNotification(
    QString body, QString title, MessageNotificationOptions options)
{
    if (!_initialized)
        co_await init();
    // isEnabled is awaited only for notifications that are not forced.
    if (!options.force && !co_await isEnabled())
        co_return;

    body = cutPreview(body, kBodyLimit, QStringLiteral("..."));

    const bool flashed = WindowsNative::requestUserAttention();
    debugLog(lcToast(),
        QStringLiteral("[NotificationService] Windows 提示: flashed=")
            + (flashed ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(' ')
            + WindowsNative::lastStatus() + QStringLiteral(" windowSource=")
            + nullAsText(WindowsNative::windowSource()));

    QString launch;
    if (options.payload && !options.payload->isEmpty())
        launch = *options.payload;
    else if (options.chatId && !options.chatId->isEmpty())
        launch = QStringLiteral("veyra://chat/") + *options.chatId;
    else
        launch = QStringLiteral("veyra://msgcenter");

    if (title.isEmpty())
        title = QStringLiteral("新消息");
    // Applied after the fallback, so the default title goes through oneLine as well.
    title = oneLine(title);

    co_await WindowsToast::show(title, body, launch);
}

} // namespace veyra
