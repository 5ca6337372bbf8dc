#pragma once

#include <QString>

#include <optional>

namespace veyra {

// Why a password change cannot be sent, the first failing check only; none when it can. The
// passwords are taken as typed: only the check for empty fields ignores blanks.
std::optional<QString> passwordChangeError(
    const QString &current, const QString &newPassword, const QString &repeated);

} // namespace veyra
