#pragma once

#include <QObject>
#include <QString>

namespace veyra::toastshell {

// Stays on the session bus for one shown notification: its default action starts the program
// with the launch link; its closing ends the watch.
class NotificationWatch : public QObject
{
    Q_OBJECT

public:
    NotificationWatch(QString program, QString launch);

    void watch(uint id) { m_id = id; }

public Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

Q_SIGNALS:
    void finished();

private:
    QString m_program;
    QString m_launch;
    uint m_id = 0;
};

} // namespace veyra::toastshell
