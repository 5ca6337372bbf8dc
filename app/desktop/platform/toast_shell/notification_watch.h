#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <deque>

namespace veyra::toastshell {

// The one watcher of a program in the user's session: it shows every toast's notification and
// stays on the session bus while any of them is up, so that its default action starts the program
// with that toast's launch link. Later runs of the shell find it by its bus name and hand their
// toast to it rather than staying up themselves; it leaves once no notification of its own is
// open. What it starts is its own program, never a name that came over the bus.
class NotificationWatch : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.veymsg.Veyra.ToastWatch")

public:
    static const QString kInterface;
    static const QString kPath;
    // The error of a notification the notification service did not show: a run gives up on it,
    // where any other error of a hand-over means the watcher was leaving and is tried again.
    static const QString kNotShown;

    NotificationWatch(QDBusConnection bus, QString program);

    // The bus name of the watcher of that program.
    static QString serviceFor(const QString &program);

    // Shows the notification and watches it; answers the reason when it could not be shown.
    QString show(const QString &title, const QString &body, const QString &launch);
    bool isEmpty() const { return m_watches.empty(); }
    // Refuses every later hand-over: they go to the next watcher.
    void leave() { m_leaving = true; }
    // Ends the watches older than a day: a notification that is never closed does not keep the
    // watcher for ever.
    void dropExpired();

public Q_SLOTS:
    // The hand-over of a later run, as show().
    Q_SCRIPTABLE void Show(const QString &title, const QString &body, const QString &launch);
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

Q_SIGNALS:
    // No notification is watched any more.
    void emptied();

private:
    struct Watch
    {
        uint id;
        QString launch;
        QDeadlineTimer expires;
    };

    std::deque<Watch>::iterator find(uint id);
    void end(std::deque<Watch>::iterator watch);

    QDBusConnection m_bus;
    QString m_program;
    std::deque<Watch> m_watches; // oldest first
    bool m_leaving = false;
};

} // namespace veyra::toastshell
