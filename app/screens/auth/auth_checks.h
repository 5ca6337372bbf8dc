#pragma once

#include <QString>

#include <optional>

namespace veyra {

// What the registration form holds when it is sent.
struct RegisterForm
{
    QString loginId;
    QString nickname;
    QString password;
    QString confirmation;
    bool agreedTerms = false;
    bool agreedPrivacy = false;
};

// The checks the forms make before the server is asked; each answers the text that stops the
// form, none when it may be sent. Only the login id is trimmed: a password counts as typed.
std::optional<QString> signInInputError(const QString &loginId, const QString &password);
std::optional<QString> registerFormError(const RegisterForm &form);

// The nickname to register with: trimmed, none when nothing is left.
std::optional<QString> registerNickname(const QString &typed);

} // namespace veyra
