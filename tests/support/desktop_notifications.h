#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace veyra::test {

// What the program's toast asked the desktop to show.
struct NotificationRequest
{
    uint id = 0;
    QString appName;
    QString summary;
    QString body;
    QStringList actions;
};

// A desktop's notification service on the session bus, for the stand-in toast shell to show its
// notifications to. Every notification is handed to `shown` with the id it was given; the owner
// raises the service's signals (an action invoked, a notification closed) as a desktop would.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    static const QString kService;
    static const QString kPath;
    // NotificationClosed reasons.
    static constexpr uint kExpired = 1;
    static constexpr uint kDismissed = 2;

    explicit DesktopNotifications(
        std::function<void(const NotificationRequest &)> shown, QObject *parent = nullptr);

    // Takes the service's name on the session bus; false without a bus, or when it is taken.
    bool registerOnSessionBus();
    void invokeDefault(uint id);
    void close(uint id, uint reason);

    // From the service's interface.
    uint notify(NotificationRequest request);

private:
    std::function<void(const NotificationRequest &)> m_shown;
    uint m_lastId = 0;
};

} // namespace veyra::test
