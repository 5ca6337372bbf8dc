#pragma once

#include "models/user_model.h"

#include <QStringList>

#include <optional>

namespace veyra {

class PreferenceStore;

// Who sees the message-center badge on the main screen and its entry on the profile tab, and who
// may approve, reject and answer in the center: a "superadmin", or an account whose login id an
// operator listed under "privileged_login_ids" (a list of texts; nobody when the key is missing).
// The list is a setting rather than a built-in value, so no install grants the privilege by
// default.
class PrivilegedUsers
{
public:
    static const QString kLoginIdsKey;

    // Empty when the key is missing or holds something else than a list of texts.
    static QStringList loginIds(const PreferenceStore &preferences);
    // False while no user is loaded.
    static bool isPrivileged(const std::optional<UserModel> &user, const QStringList &loginIds);
};

} // namespace veyra
