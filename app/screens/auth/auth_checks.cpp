/*
 * Checks the sign-in and registration forms before anything is sent. Each check answers the first
 * message that blocks the form, or none when it may go. The register checks run in a fixed order,
 * so a form with an empty password and unticked boxes reports only the missing fields.
 */
#include "screens/auth/auth_checks.h"

namespace veyra {

namespace {

constexpr qsizetype kMinPasswordLength = 6;

} // namespace

std::optional<QString> signInInputError(const QString &loginId, const QString &password)
{
    // The form of the login id and the password's length are the server's to judge.
    if (loginId.trimmed().isEmpty() || password.isEmpty())
        return QStringLiteral("请输入登录ID和密码");
    return std::nullopt;
}

std::optional<QString> registerFormError(const RegisterForm &form)
{
    if (form.loginId.trimmed().isEmpty() || form.password.isEmpty())
        return QStringLiteral("请填写必填项");
    // A password of 5 characters stops here, and one of 6 passes.
    if (form.password.size() < kMinPasswordLength)
        return QStringLiteral("密码至少6位");
    if (form.password != form.confirmation)
        return QStringLiteral("两次密码不一致");
    if (!form.agreedTerms || !form.agreedPrivacy)
        return QStringLiteral("请阅读并同意用户协议和隐私政策");
    return std::nullopt;
}

// If the typed nickname is only spaces, it trims to nothing and is passed on as none, not as an
// empty text.
std::optional<QString> registerNickname(const QString &typed)
{
    const QString nickname = typed.trimmed();
    if (nickname.isEmpty())
        return std::nullopt;
    return nickname;
}

} // namespace veyra
