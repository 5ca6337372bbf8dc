#pragma once

#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace veyra {

class PasswordVisibility;
class SpinnerButton;

// Signs an account in with a login id and a password. Every road that ends a signed-in state
// opens a fresh one, with empty fields.
class LoginScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LoginScreen(const ScreenContext &context, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The sign-in step, from the button and from Enter in the password field.
    QCoro::Task<> _login();
    void submit();
    void setErrorText(const std::optional<QString> &text);
    void showBusy();
    void retranslate();

    ScreenContext m_context;
    QLabel *m_appName;
    QLabel *m_tagline;
    QWidget *m_card;
    QLineEdit *m_loginIdController;
    QLineEdit *m_passwordController;
    PasswordVisibility *m_obscurePassword;
    QCheckBox *m_rememberMe;
    QLabel *m_errorText;
    SpinnerButton *m_loginButton;
    SpinnerButton *m_toRegister;
    bool m_painted = false;
};

} // namespace veyra
