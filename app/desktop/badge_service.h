#pragma once

#include "utils/preference_store.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace veyra {

// Sets the unread count on the application's icon over the "com.veymsg.app/badge" channel. No
// native code answers that channel on a desktop, so every update fails in the same, recorded way.
// Holds no state of its own: callers make one for each use.
class BadgeService
{
public:
    explicit BadgeService(PreferenceStore &preferences = PreferenceStore::instance());

    // True only when the launcher applied the count through both calls. The outcome of each
    // call goes to "badge_last_result".
    QCoro::Task<bool> updateBadge(int count);
    QCoro::Task<bool> clearBadge();

private:
    PreferenceStore *m_preferences;
};

} // namespace veyra
