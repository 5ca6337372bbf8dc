#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace veyra {

class PreferenceStore;

// How a message toast is raised, besides its two texts.
struct MessageNotificationOptions
{
    std::optional<QString> chatId;
    // Shown even while message notifications are switched off.
    bool force = false;
    // The launch link the caller chose (a card's consult link); wins over the chat's link.
    std::optional<QString> payload;
    // Accepted for the callers' convenience; it changes nothing in the toast.
    int unreadCount = 0;
};

// The one entry through which the application raises a toast: applies the user's notification
// switch, shortens the body, flashes the main window's taskbar button and shows the silent toast
// with the launch link of the chat (the notification sound is the sound service's business).
// Never throws.
class NotificationService
{
public:
    explicit NotificationService(PreferenceStore &preferences);

    // The process's service, on the process's preference store.
    static NotificationService &instance();

    QCoro::Task<> init();
    // The "settings_notifications_enabled" switch; absent or unreadable means on.
    QCoro::Task<bool> isEnabled();
    // Name the options before awaiting: a braced temporary inside a co_await expression is
    // destroyed twice by g++ 12.
    QCoro::Task<> showMessageNotification(
        QString body, QString title, MessageNotificationOptions options = {});

    static constexpr qsizetype kBodyLimit = 100;

private:
    PreferenceStore &m_preferences;
    bool _initialized = false;
};

} // namespace veyra
