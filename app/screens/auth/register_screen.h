#pragma once

#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace veyra {

class PageFrame;
class PasswordVisibility;
class SpinnerButton;

// Creates an account. It lies above a sign-in page; after a registration the stack is a fresh
// sign-in page alone.
class RegisterScreen : public QWidget
{
    Q_OBJECT

public:
    explicit RegisterScreen(const ScreenContext &context, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One agreement row: the box, then "我已阅读并同意" and the document's name; a tap on the text
    // flips the box like a tap on the box.
    QWidget *_checkRow(QCheckBox *value, QLabel *text);
    QCoro::Task<> _register();
    void setErrorText(const std::optional<QString> &text);
    void showBusy();
    void applyLook();
    void retranslate();

    ScreenContext m_context;
    PageFrame *m_frame;
    QLabel *m_heading;
    QLineEdit *m_loginIdController;
    QLineEdit *m_nicknameController;
    QLineEdit *m_passwordController;
    QLineEdit *m_confirmController;
    PasswordVisibility *m_obscurePassword;
    QCheckBox *m_agreedTerms;
    QCheckBox *m_agreedPrivacy;
    QLabel *m_termsText;
    QLabel *m_privacyText;
    QLabel *m_errorText;
    SpinnerButton *m_registerButton;
};

} // namespace veyra
