/*
 * The sign-in page: a logo, headline and tagline above a card with the id and password fields, a
 * remember-me box, an error line and the sign-in button, with a link to registration below. The
 * button and Enter in the password field both reach submit, which starts _login as a detached
 * task. _login checks the input locally, awaits the session's login, then either shows the
 * returned message or moves to the signed-in route. The button's spinner follows the account's
 * loading flag through accountChanged, and the translated texts are set by retranslate, which is
 * handed to LookFollower.
 */
#include "screens/auth/login_screen.h"

#include "l10n.h"
#include "providers/account_state.h"
#include "screens/auth/auth_checks.h"
#include "screens/auth/auth_form_parts.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "services/server_bounds.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "widgets/app_logo.h"
#include "widgets/field_icons.h"
#include "widgets/line_field.h"
#include "widgets/look_follower.h"
#include "widgets/password_visibility.h"
#include "widgets/spinner_button.h"
#include "widgets/still_shown.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace veyra {

// The buttons, app name and remember-me box start with no text; retranslate is the only place they
// get one.
LoginScreen::LoginScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_appName(new QLabel)
    , m_tagline(new QLabel(QStringLiteral("隐秘而美好，只属于你的对话空间")))
    , m_card(new QFrame)
    , m_loginIdController(new LineField(ServerBounds::kId))
    , m_passwordController(new LineField(ServerBounds::kPassword))
    , m_obscurePassword(new PasswordVisibility(m_passwordController))
    , m_rememberMe(new QCheckBox)
    , m_errorText(formErrorLabel())
    , m_loginButton(new SpinnerButton(QString()))
    , m_toRegister(new SpinnerButton(QString(), SpinnerButton::Form::Text))
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    const int gap = int(metrics.pageGap);
    const int padding = int(metrics.cardPadding);
    setObjectName(QStringLiteral("loginScreen"));
    VeyTheme::setRole(this, VeyRole::Page);
    m_appName->setObjectName(QStringLiteral("appName"));
    VeyTheme::setRole(m_appName, VeyRole::Headline);
    m_tagline->setObjectName(QStringLiteral("tagline"));
    VeyTheme::setRole(m_tagline, VeyRole::Secondary);
    m_loginIdController->setObjectName(QStringLiteral("loginIdField"));
    // This is only a hint to the input method; it does not limit what can be typed.
    m_loginIdController->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    addLeadingIcon(m_loginIdController, FieldIcon::Person);
    m_passwordController->setObjectName(QStringLiteral("passwordField"));
    addLeadingIcon(m_passwordController, FieldIcon::Lock);
    m_rememberMe->setObjectName(QStringLiteral("rememberMe"));
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setFixedHeight(int(metrics.formButtonHeight));
    m_toRegister->setObjectName(QStringLiteral("toRegisterButton"));

    m_card->setObjectName(QStringLiteral("loginCard"));
    VeyTheme::setRole(m_card, VeyRole::PaperCard);
    auto *card = new QVBoxLayout(m_card);
    card->setSpacing(gap);
    card->setContentsMargins(padding, padding, padding, padding);
    card->addWidget(labelledField(QStringLiteral("登录ID (邮箱/手机号)"), m_loginIdController));
    card->addWidget(labelledField(QStringLiteral("密码"), m_passwordController));
    card->addWidget(m_rememberMe);
    card->addWidget(m_errorText);
    card->addWidget(m_loginButton);

    auto *column = new QWidget;
    auto *rows = new QVBoxLayout(column);
    rows->setSpacing(gap);
    rows->addWidget(new AppLogo(int(metrics.pageLogo)), 0, Qt::AlignHCenter);
    rows->addWidget(m_appName, 0, Qt::AlignHCenter);
    rows->addWidget(m_tagline, 0, Qt::AlignHCenter);
    rows->addSpacing(gap);
    rows->addWidget(m_card);
    rows->addWidget(m_toRegister, 0, Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(centredScrollingColumn(column));

    connect(m_loginButton, &QPushButton::clicked, this, &LoginScreen::submit);
    connect(m_passwordController, &QLineEdit::returnPressed, this, [this] {
        // A sign-in already running is not started twice from the keyboard either.
        if (!m_context.store->account->isLoading())
            submit();
    });
    connect(m_toRegister, &QPushButton::clicked, this,
        [this] { pushPage(m_context, Route::Register); });
    // showBusy is called once now, so a page opened while a sign-in is already running shows the
    // spinner at once. After that it runs on each accountChanged.
    connect(m_context.store->account, &AccountState::accountChanged, this, &LoginScreen::showBusy);
    showBusy();
    LookFollower::follow(this, {}, [this] { retranslate(); });
}

void LoginScreen::retranslate()
{
    m_appName->setText(L10n::tr(QStringLiteral("app_name")));
    m_rememberMe->setText(L10n::tr(QStringLiteral("remember_me")));
    m_loginButton->setText(L10n::tr(QStringLiteral("login")));
    m_toRegister->setText(L10n::tr(QStringLiteral("no_account")));
}

void LoginScreen::submit()
{
    // submit returns at once; _login runs on without being awaited.
    startDetached(_login(), QStringLiteral("LoginScreen._login"));
}

QCoro::Task<> LoginScreen::_login()
{
    const QString loginId = m_loginIdController->text().trimmed();
    const QString password = m_passwordController->text();
    // A local failure shows its message and the server is never asked.
    if (const std::optional<QString> error = signInInputError(loginId, password)) {
        setErrorText(error);
        co_return;
    }
    // This is taken before the await. If the page is gone by the time the answer comes back, the
    // coroutine returns without touching any of its widgets.
    const StillShown shown(this);
    const std::optional<QString> answer
        = co_await m_context.store->session.login(loginId, password, m_rememberMe->isChecked());
    if (!shown)
        co_return;
    // The session answers a message on failure and none on success.
    if (answer) {
        setErrorText(answer);
        co_return;
    }
    // Reached only when the answer is empty and the page is still shown.
    replacePage(m_context, Route::SignedIn);
}

void LoginScreen::setErrorText(const std::optional<QString> &text)
{
    showFormError(m_errorText, text);
}

void LoginScreen::showBusy()
{
    m_loginButton->setBusy(m_context.store->account->isLoading());
}

void LoginScreen::paintEvent(QPaintEvent *event)
{
    // The base paint runs first, so the log line comes after the frame's own painting.
    QWidget::paintEvent(event);
    // Start-up time is measured up to this line (scripts/bench).
    if (!m_painted) {
        m_painted = true;
        qCInfo(lcUi) << "sign-in screen: first frame";
    }
}

} // namespace veyra
