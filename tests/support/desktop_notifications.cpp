/*
 * Serves the desktop notification interface on the session bus from inside the test process. A
 * private adaptor attached to each DesktopNotifications object answers the bus methods, and it
 * forwards every Notify to notify(). notify() numbers the request and hands it to the callback
 * given at construction. registerOnSessionBus() has to succeed before a client can reach the
 * service. invokeDefault() and close() then send the interface's signals from the same path and
 * interface that a client listens on.
 */
#include "support/desktop_notifications.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>

namespace veyra::test {

const QString DesktopNotifications::kService = QStringLiteral("org.freedesktop.Notifications");
const QString DesktopNotifications::kPath = QStringLiteral("/org/freedesktop/Notifications");

namespace {

class NotificationsAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit NotificationsAdaptor(DesktopNotifications *owner)
        : QDBusAbstractAdaptor(owner)
        , m_owner(owner)
    { }

public Q_SLOTS:
    QStringList GetCapabilities()
    {
        return { QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions") };
    }
    // Only the app name, summary, body and actions are kept; the replaced id, icon, hints and
    // time-out are dropped, and the id starts at 0 because notify() overwrites it.
    uint Notify(const QString &appName, uint, const QString &, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &, int)
    {
        return m_owner->notify({ 0, appName, summary, body, actions });
    }
    void CloseNotification(uint) { }
    // The three reference arguments go back to the caller as extra output values after the
    // returned name.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

private:
    DesktopNotifications *m_owner;
};

} // namespace

DesktopNotifications::DesktopNotifications(
    std::function<void(const NotificationRequest &)> shown, QObject *parent)
    : QObject(parent)
    , m_shown(std::move(shown))
{
    // Parented to this object, so its slots are what registerObject exposes at kPath, and it is
    // destroyed along with the object.
    new NotificationsAdaptor(this);
}

bool DesktopNotifications::registerOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Short-circuits: the service name is claimed only once the object is registered, and only on
    // a connected bus.
    return bus.isConnected() && bus.registerObject(kPath, this) && bus.registerService(kService);
}

uint DesktopNotifications::notify(NotificationRequest request)
{
    // Ids count up from 1 per call, whatever the request asks for: the first Notify answers 1, the
    // next 2.
    request.id = ++m_lastId;
    if (m_shown)
        m_shown(request);
    return request.id;
}

void DesktopNotifications::invokeDefault(uint id)
{
    QDBusMessage signal
        = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    QDBusConnection::sessionBus().send(signal);
}

void DesktopNotifications::close(uint id, uint reason)
{
    QDBusMessage signal
        = QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    QDBusConnection::sessionBus().send(signal);
}

} // namespace veyra::test

#include "desktop_notifications.moc"
