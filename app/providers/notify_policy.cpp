#include "providers/notify_policy.h"

#include "utils/clock.h"

namespace veyra {

bool NotifyPolicy::shouldNotify(
    const std::optional<QString> &chatType, bool groupSwitch, bool privateSwitch)
{
    if (chatType == QLatin1String("private"))
        return privateSwitch;
    if (chatType == QLatin1String("group"))
        return groupSwitch;
    return true;
}

ChatAlertWindow::ChatAlertWindow(Clock &clock)
    : m_clock(clock)
{ }

// A clock set back leaves a window that seems to open in the future: it counts as over, so no
// chat stays silent for as long as the clock went back.
bool ChatAlertWindow::isOpen(const QDateTime &openedAt, const QDateTime &now) const
{
    const qint64 elapsed = openedAt.msecsTo(now);
    return elapsed >= 0 && elapsed < kWindow.count();
}

bool ChatAlertWindow::admit(const std::optional<QString> &chatId)
{
    const QDateTime now = m_clock.now();
    while (!m_order.empty() && !isOpen(m_order.front().first, now)) {
        const auto &[openedAt, chat] = m_order.front();
        // A chat whose window opened again since keeps its newer one.
        if (m_openedAt.value(chat) == openedAt)
            m_openedAt.remove(chat);
        m_order.pop_front();
    }
    const QString key = chatId.value_or(QString());
    if (const auto open = m_openedAt.constFind(key);
        open != m_openedAt.cend() && isOpen(*open, now))
        return false;
    m_openedAt.insert(key, now);
    m_order.emplace_back(now, key);
    return true;
}

} // namespace veyra
