#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

namespace veyra {

class Clock;

// Whether a chat's type lets a new message raise a toast.
struct NotifyPolicy
{
    // Private chats follow the private switch, groups the group switch. Every other type, and a
    // chat that is not in the conversation list (none), always notifies: the device-sync chat is
    // how the phone reaches this desktop.
    static bool shouldNotify(
        const std::optional<QString> &chatType, bool groupSwitch, bool privateSwitch);
};

// A burst of messages in one chat raises one toast and one sound, not one for each: a chat that
// alerted stays quiet for a short window after it, while every other chat keeps its own. The
// window runs from the alert, so a chat whose messages keep coming alerts again once per window.
// Holds only the windows still open.
class ChatAlertWindow
{
public:
    explicit ChatAlertWindow(Clock &clock);

    // True when the chat (none: the messages of no listed chat) may alert now, which then opens
    // its window.
    bool admit(const std::optional<QString> &chatId);

    static constexpr std::chrono::milliseconds kWindow { 3000 };

private:
    bool isOpen(const QDateTime &openedAt, const QDateTime &now) const;

    Clock &m_clock;
    // When each chat's window opened, and the same in the order they opened, oldest first.
    QHash<QString, QDateTime> m_openedAt;
    std::deque<std::pair<QDateTime, QString>> m_order;
};

} // namespace veyra
