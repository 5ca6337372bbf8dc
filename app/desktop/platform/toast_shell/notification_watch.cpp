/*
 * Keeps track of the desktop notifications this watcher showed. show() asks the notification
 * service for its capabilities, sends Notify, and records the returned id with its launch link and
 * a one-day deadline. The service's ActionInvoked and NotificationClosed signals find that record
 * by id and end it; the default action also starts the program. Every path that empties the list
 * emits emptied(), and Show() is the bus entry for hand-overs, refused once leave() was called.
 */
#include "notification_watch.h"

#include <QCryptographicHash>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>

#include <algorithm>

namespace veyra::toastshell {

namespace {

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
// One day in milliseconds: 24 × 60 × 60 × 1000 = 86,400,000.
constexpr qint64 kLongestWatchMs = 24 * 60 * 60 * 1000;
// A notification service that keeps every notification until the user closes it must not grow
// the watcher without end: past this many, the oldest one's action no longer opens the program.
constexpr size_t kMostWatches = 500;

// The & goes first, so the & of an escape added here is not escaped again.
QString markupEscaped(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

} // namespace

const QString NotificationWatch::kInterface = QStringLiteral("com.veymsg.Veyra.ToastWatch");
const QString NotificationWatch::kPath = QStringLiteral("/ToastWatch");
const QString NotificationWatch::kNotShown
    = QStringLiteral("com.veymsg.Veyra.ToastWatch.Error.NotShown");

NotificationWatch::NotificationWatch(QDBusConnection bus, QString program)
    : m_bus(std::move(bus))
    , m_program(std::move(program))
{
    // Before any notification exists, so a quick click is never missed.
    m_bus.connect(kNotifications, kNotificationsPath, kNotifications,
        QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kNotifications, kNotificationsPath, kNotifications,
        QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

QString NotificationWatch::serviceFor(const QString &program)
{
    // A bus name's elements hold letters, digits and "_" only, and begin with no digit.
    const QByteArray digest
        = QCryptographicHash::hash(program.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    // The first 16 hex digits of the digest hold only letters and digits, and the "p" before them
    // keeps the element from beginning with a digit.
    return kInterface + QStringLiteral(".p") + QString::fromLatin1(digest);
}

QString NotificationWatch::show(const QString &title, const QString &body, const QString &launch)
{
    const QDBusReply<QStringList> capabilities = m_bus.call(QDBusMessage::createMethodCall(
        kNotifications, kNotificationsPath, kNotifications, QStringLiteral("GetCapabilities")));
    if (!capabilities.isValid())
        return QStringLiteral("no notification service: ") + capabilities.error().message();
    // With body-markup the service reads the body as markup, so an unescaped < in the message
    // could be taken for a tag.
    const QString shownBody
        = capabilities.value().contains(QStringLiteral("body-markup")) ? markupEscaped(body) : body;

    QDBusMessage notify = QDBusMessage::createMethodCall(
        kNotifications, kNotificationsPath, kNotifications, QStringLiteral("Notify"));
    const QVariantMap hints { { QStringLiteral("desktop-entry"), QStringLiteral("veyra") },
        { QStringLiteral("category"), QStringLiteral("im.received") } };
    // A replaces id of 0 asks for a new notification, the actions pair the key "default" with its
    // label, and -1 leaves the timeout to the service.
    notify << QStringLiteral("Veyra") << uint(0) << QString() << title << shownBody
           << QStringList { QStringLiteral("default"), QStringLiteral("打开") } << hints << int(-1);
    const QDBusReply<uint> id = m_bus.call(notify);
    if (!id.isValid())
        return QStringLiteral("Notify failed: ") + id.error().message();
    // Watches are appended in the order they are shown, so popping the front drops the oldest.
    if (m_watches.size() >= kMostWatches)
        m_watches.pop_front();
    m_watches.push_back({ id.value(), launch, QDeadlineTimer(kLongestWatchMs) });
    return {};
}

void NotificationWatch::Show(const QString &title, const QString &body, const QString &launch)
{
    // A plain Failed error rather than kNotShown, so the calling run tries again and finds the
    // next watcher.
    if (m_leaving) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("the watcher is leaving"));
        return;
    }
    const QString error = show(title, body, launch);
    if (!error.isEmpty()) {
        sendErrorReply(kNotShown, error);
        if (isEmpty())
            Q_EMIT emptied();
    }
}

void NotificationWatch::dropExpired()
{
    // remove_if keeps the live watches in order at the front; when none expired, nothing is erased
    // or signalled.
    const auto expired = std::remove_if(m_watches.begin(), m_watches.end(),
        [](const Watch &watch) { return watch.expires.hasExpired(); });
    if (expired == m_watches.end())
        return;
    m_watches.erase(expired, m_watches.end());
    if (isEmpty())
        Q_EMIT emptied();
}

std::deque<NotificationWatch::Watch>::iterator NotificationWatch::find(uint id)
{
    return std::find_if(
        m_watches.begin(), m_watches.end(), [id](const Watch &watch) { return watch.id == id; });
}

void NotificationWatch::onActionInvoked(uint id, const QString &action)
{
    const auto watch = find(id);
    // Other programs' notifications and actions other than the default one are ignored.
    if (watch == m_watches.end() || action != QLatin1String("default"))
        return;
    // The program started is the one given at construction; only the launch link comes from the
    // toast.
    QProcess::startDetached(m_program, { QStringLiteral("--deeplink"), watch->launch });
    end(watch);
}

void NotificationWatch::onNotificationClosed(uint id, uint)
{
    const auto watch = find(id);
    if (watch != m_watches.end())
        end(watch);
}

void NotificationWatch::end(std::deque<Watch>::iterator watch)
{
    m_watches.erase(watch);
    if (isEmpty())
        Q_EMIT emptied();
}

} // namespace veyra::toastshell
