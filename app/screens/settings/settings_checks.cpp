/*
 * Checks a password change in a fixed order and returns the first refusal text, or none when the
 * request may be sent.
 */
#include "screens/settings/settings_checks.h"

namespace veyra {

namespace {

constexpr qsizetype kMinPasswordLength = 6;

} // namespace

std::optional<QString> passwordChangeError(
    const QString &current, const QString &newPassword, const QString &repeated)
{
    if (current.trimmed().isEmpty() || newPassword.trimmed().isEmpty()
        || repeated.trimmed().isEmpty())
        return QStringLiteral("请填写所有密码字段");
    // The length counts the untrimmed password, so "  abcd" passes.
    if (newPassword.size() < kMinPasswordLength)
        return QStringLiteral("新密码至少6位");
    if (repeated != newPassword)
        return QStringLiteral("两次输入的新密码不一致");
    if (newPassword == current)
        return QStringLiteral("新密码不能与当前密码相同");
    return std::nullopt;
}

} // namespace veyra
