/*
 * Reads the operator-set login id list and decides whether a loaded user holds the message-center
 * privilege.
 */
#include "models/privileged_users.h"

#include "utils/preference_store.h"

namespace veyra {

const QString PrivilegedUsers::kLoginIdsKey = QStringLiteral("privileged_login_ids");

QStringList PrivilegedUsers::loginIds(const PreferenceStore &preferences)
{
    return preferences.getStringList(kLoginIdsKey).value_or(QStringList());
}

bool PrivilegedUsers::isPrivileged(
    const std::optional<UserModel> &user, const QStringList &loginIds)
{
    if (!user)
        return false;
    // A superadmin needs no listing; an empty login id never matches, even if the list holds an
    // empty text.
    return user->isSuperAdmin() || (!user->loginId.isEmpty() && loginIds.contains(user->loginId));
}

} // namespace veyra
