#include "notification_watch.h"

#include <QProcess>

namespace veyra::toastshell {

NotificationWatch::NotificationWatch(QString program, QString launch)
    : m_program(std::move(program))
    , m_launch(std::move(launch))
{ }

void NotificationWatch::onActionInvoked(uint id, const QString &action)
{
    if (id != m_id || action != QLatin1String("default"))
        return;
    QProcess::startDetached(m_program, { QStringLiteral("--deeplink"), m_launch });
    Q_EMIT finished();
}

void NotificationWatch::onNotificationClosed(uint id, uint)
{
    if (id == m_id)
        Q_EMIT finished();
}

} // namespace veyra::toastshell
