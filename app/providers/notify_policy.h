#pragma once

#include <QString>

#include <optional>

namespace veyra {

// Whether a chat's type lets a new message raise a toast.
struct NotifyPolicy
{
    // Private chats follow the private switch, groups the group switch. Every other type, and a
    // chat that is not in the conversation list (none), always notifies: the device-sync chat is
    // how the phone reaches this desktop.
    static bool shouldNotify(
        const std::optional<QString> &chatType, bool groupSwitch, bool privateSwitch);
};

} // namespace veyra
