#include "providers/notify_policy.h"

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

} // namespace veyra
