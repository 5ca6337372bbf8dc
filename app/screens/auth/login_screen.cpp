#include "screens/auth/login_screen.h"

#include "l10n.h"
#include "providers/app_state.h"
#include "screens/auth/auth_checks.h"
#include "screens/auth/auth_form_parts.h"
#include "screens/auth/register_screen.h"
#include "screens/root/app_logo.h"
#include "screens/root/app_stores.h"
#include "screens/root/text_color.h"
#include "screens/signed_in/signed_in_page.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "widgets/kit_look.h"
#include "widgets/navigator.h"
#include "widgets/spinner_button.h"
#include "widgets/still_shown.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace veyra {

namespace {

constexpr int kLogoSide = 80;
constexpr int kButtonHeight = 48;
constexpr int kGap = 16;

} // namespace

LoginScreen::LoginScreen(AppStores &stores, QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_appName(new QLabel(L10n::tr(QStringLiteral("app_name"))))
    , m_tagline(new QLabel(QStringLiteral("隐秘而美好，只属于你的对话空间")))
    , m_card(new QFrame)
    , m_loginIdController(new QLineEdit)
    , m_passwordController(new QLineEdit)
    , m_loginIdIcon(m_loginIdController->addAction(QIcon(), QLineEdit::LeadingPosition))
    , m_passwordIcon(m_passwordController->addAction(QIcon(), QLineEdit::LeadingPosition))
    , m_obscurePassword(new PasswordVisibility(m_passwordController))
    , m_rememberMe(new QCheckBox(L10n::tr(QStringLiteral("remember_me"))))
    , m_errorText(formErrorLabel())
    , m_loginButton(new SpinnerButton(L10n::tr(QStringLiteral("login"))))
{
    setObjectName(QStringLiteral("loginScreen"));
    setAutoFillBackground(true);
    m_appName->setObjectName(QStringLiteral("appName"));
    m_tagline->setObjectName(QStringLiteral("tagline"));
    m_loginIdController->setObjectName(QStringLiteral("loginIdField"));
    m_loginIdController->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_passwordController->setObjectName(QStringLiteral("passwordField"));
    m_rememberMe->setObjectName(QStringLiteral("rememberMe"));
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setFixedHeight(kButtonHeight);
    auto *toRegister
        = new SpinnerButton(L10n::tr(QStringLiteral("no_account")), SpinnerButton::Form::Text);
    toRegister->setObjectName(QStringLiteral("toRegisterButton"));

    m_card->setObjectName(QStringLiteral("loginCard"));
    VeyTheme::setRole(m_card, VeyRole::Card);
    auto *card = new QVBoxLayout(m_card);
    card->setSpacing(kGap);
    card->setContentsMargins(kGap * 3 / 2, kGap * 3 / 2, kGap * 3 / 2, kGap * 3 / 2);
    card->addWidget(labelledField(QStringLiteral("登录ID (邮箱/手机号)"), m_loginIdController));
    card->addWidget(labelledField(QStringLiteral("密码"), m_passwordController));
    card->addWidget(m_rememberMe);
    card->addWidget(m_errorText);
    card->addWidget(m_loginButton);

    auto *column = new QWidget;
    auto *rows = new QVBoxLayout(column);
    rows->setSpacing(kGap);
    rows->addWidget(new AppLogo(kLogoSide), 0, Qt::AlignHCenter);
    rows->addWidget(m_appName, 0, Qt::AlignHCenter);
    rows->addWidget(m_tagline, 0, Qt::AlignHCenter);
    rows->addSpacing(kGap);
    rows->addWidget(m_card);
    rows->addWidget(toRegister, 0, Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(centredScrollingColumn(column));

    connect(m_loginButton, &QPushButton::clicked, this, &LoginScreen::submit);
    connect(m_passwordController, &QLineEdit::returnPressed, this, [this] {
        // A sign-in already running is not started twice from the keyboard either.
        if (!m_stores.appState().isLoading())
            submit();
    });
    connect(toRegister, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this)) {
            const QCoro::Task<QVariant> unawaited = navigator->push(new RegisterScreen(m_stores));
        }
    });
    connect(&m_stores.appState(), &AppState::changed, this, &LoginScreen::showBusy);
    showBusy();
    applyLook();
}

void LoginScreen::submit()
{
    startDetached(_login(), QStringLiteral("LoginScreen._login"));
}

QCoro::Task<> LoginScreen::_login()
{
    const QString loginId = m_loginIdController->text().trimmed();
    const QString password = m_passwordController->text();
    if (const std::optional<QString> error = signInInputError(loginId, password)) {
        setErrorText(error);
        co_return;
    }
    const StillShown shown(this);
    const std::optional<QString> answer
        = co_await m_stores.appState().login(loginId, password, m_rememberMe->isChecked());
    if (!shown)
        co_return;
    if (answer) {
        setErrorText(answer);
        co_return;
    }
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushReplacement(new SignedInPage(m_stores));
}

void LoginScreen::setErrorText(const std::optional<QString> &text)
{
    showFormError(m_errorText, text);
}

void LoginScreen::showBusy()
{
    m_loginButton->setBusy(m_stores.appState().isLoading());
}

void LoginScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event) && !m_applying)
        applyLook();
}

void LoginScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Start-up time is measured up to this line (scripts/bench).
    if (!m_painted) {
        m_painted = true;
        qCInfo(lcUi) << "sign-in screen: first frame";
    }
}

void LoginScreen::applyLook()
{
    m_applying = true;
    const KitLook look = KitLook::at(this);
    const VeyPalette &colors = look.palette();
    setBackgroundColor(this, colors.pageBackground);
    m_appName->setFont(look.font(look.theme->textTheme.headlineMedium, QFont::Bold));
    setTextColor(m_appName, colors.text);
    m_tagline->setFont(look.font(look.theme->textTheme.bodyMedium));
    setTextColor(m_tagline, colors.secondaryText);
    setTextColor(m_errorText, colors.error);
    setTextColor(m_rememberMe, colors.text);
    const QColor iconColor = look.theme->input.prefixIconColor;
    m_loginIdIcon->setIcon(fieldIcon(FieldIcon::Person, iconColor));
    m_passwordIcon->setIcon(fieldIcon(FieldIcon::Lock, iconColor));
    m_obscurePassword->setIconColor(iconColor);
    m_applying = false;
}

} // namespace veyra
