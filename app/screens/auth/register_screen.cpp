#include "screens/auth/register_screen.h"

#include "l10n.h"
#include "providers/app_state.h"
#include "screens/auth/auth_checks.h"
#include "screens/auth/auth_form_parts.h"
#include "screens/auth/login_screen.h"
#include "screens/root/app_logo.h"
#include "screens/root/app_stores.h"
#include "screens/root/text_color.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/kit_look.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/spinner_button.h"
#include "widgets/still_shown.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace veyra {

namespace {

constexpr int kLogoSide = 80;
constexpr int kButtonHeight = 48;
constexpr int kGap = 16;
const QString kTermsName = QStringLiteral("《用户服务协议》");
const QString kPrivacyName = QStringLiteral("《隐私政策》");

QString agreementText(const QString &documentName, const QColor &accent)
{
    return QStringLiteral("%1<span style=\"color:%2\">%3</span>")
        .arg(QStringLiteral("我已阅读并同意").toHtmlEscaped(), accent.name(),
            documentName.toHtmlEscaped());
}

} // namespace

RegisterScreen::RegisterScreen(AppStores &stores, QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_appBar(new AppBar(L10n::tr(QStringLiteral("register"))))
    , m_heading(new QLabel(L10n::tr(QStringLiteral("n055"))))
    , m_loginIdController(new QLineEdit)
    , m_nicknameController(new QLineEdit)
    , m_passwordController(new QLineEdit)
    , m_confirmController(new QLineEdit)
    , m_obscurePassword(new PasswordVisibility(m_passwordController))
    , m_agreedTerms(new QCheckBox)
    , m_agreedPrivacy(new QCheckBox)
    , m_termsText(new QLabel)
    , m_privacyText(new QLabel)
    , m_errorText(formErrorLabel())
    , m_registerButton(new SpinnerButton(L10n::tr(QStringLiteral("register"))))
{
    setObjectName(QStringLiteral("registerScreen"));
    setAutoFillBackground(true);
    m_appBar->setObjectName(QStringLiteral("registerAppBar"));
    m_heading->setObjectName(QStringLiteral("registerHeading"));
    m_loginIdController->setObjectName(QStringLiteral("loginIdField"));
    m_loginIdController->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_nicknameController->setObjectName(QStringLiteral("nicknameField"));
    m_passwordController->setObjectName(QStringLiteral("passwordField"));
    m_confirmController->setObjectName(QStringLiteral("confirmField"));
    m_confirmController->setEchoMode(QLineEdit::Password);
    m_agreedTerms->setObjectName(QStringLiteral("agreedTerms"));
    m_agreedPrivacy->setObjectName(QStringLiteral("agreedPrivacy"));
    m_termsText->setObjectName(QStringLiteral("agreedTermsText"));
    m_privacyText->setObjectName(QStringLiteral("agreedPrivacyText"));
    m_registerButton->setObjectName(QStringLiteral("registerButton"));
    m_registerButton->setFixedHeight(kButtonHeight);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("registerCard"));
    VeyTheme::setRole(card, VeyRole::Card);
    auto *fields = new QVBoxLayout(card);
    fields->setSpacing(kGap);
    fields->setContentsMargins(kGap * 3 / 2, kGap * 3 / 2, kGap * 3 / 2, kGap * 3 / 2);
    fields->addWidget(labelledField(QStringLiteral("登录ID (邮箱/手机号)"), m_loginIdController));
    fields->addWidget(labelledField(QStringLiteral("昵称 (选填)"), m_nicknameController));
    fields->addWidget(labelledField(QStringLiteral("密码 (至少6位)"), m_passwordController));
    fields->addWidget(labelledField(QStringLiteral("确认密码"), m_confirmController));
    fields->addWidget(_checkRow(m_agreedTerms, m_termsText));
    fields->addWidget(_checkRow(m_agreedPrivacy, m_privacyText));
    fields->addWidget(m_errorText);
    fields->addWidget(m_registerButton);

    auto *column = new QWidget;
    auto *rows = new QVBoxLayout(column);
    rows->setSpacing(kGap);
    rows->addWidget(new AppLogo(kLogoSide), 0, Qt::AlignHCenter);
    rows->addWidget(m_heading, 0, Qt::AlignHCenter);
    rows->addSpacing(kGap);
    rows->addWidget(card);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);
    layout->addWidget(centredScrollingColumn(column), 1);

    connect(m_appBar, &AppBar::backRequested, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    connect(m_registerButton, &QPushButton::clicked, this,
        [this] { startDetached(_register(), QStringLiteral("RegisterScreen._register")); });
    connect(&m_stores.appState(), &AppState::changed, this, &RegisterScreen::showBusy);
    showBusy();
    applyLook();
}

QWidget *RegisterScreen::_checkRow(QCheckBox *value, QLabel *text)
{
    text->setTextFormat(Qt::RichText);
    text->setCursor(Qt::PointingHandCursor);
    text->installEventFilter(this);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(value);
    layout->addWidget(text, 1);
    return row;
}

bool RegisterScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_termsText)
            m_agreedTerms->setChecked(!m_agreedTerms->isChecked());
        else if (watched == m_privacyText)
            m_agreedPrivacy->setChecked(!m_agreedPrivacy->isChecked());
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> RegisterScreen::_register()
{
    RegisterForm form;
    form.loginId = m_loginIdController->text().trimmed();
    form.nickname = m_nicknameController->text();
    form.password = m_passwordController->text();
    form.confirmation = m_confirmController->text();
    form.agreedTerms = m_agreedTerms->isChecked();
    form.agreedPrivacy = m_agreedPrivacy->isChecked();
    if (const std::optional<QString> error = registerFormError(form)) {
        setErrorText(error);
        co_return;
    }
    const StillShown shown(this);
    const std::optional<QString> answer = co_await m_stores.appState().registerAccount(
        form.loginId, form.password, registerNickname(form.nickname));
    if (!shown)
        co_return;
    if (answer) {
        setErrorText(answer);
        co_return;
    }
    if (NoticeHost *notices = NoticeHost::of(this)) {
        NoticeOptions options;
        options.background = KitLook::at(this).palette().primary;
        notices->showNotice(L10n::tr(QStringLiteral("n020")), options);
    }
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(new LoginScreen(m_stores));
}

void RegisterScreen::setErrorText(const std::optional<QString> &text)
{
    showFormError(m_errorText, text);
}

void RegisterScreen::showBusy()
{
    m_registerButton->setBusy(m_stores.appState().isLoading());
}

void RegisterScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event) && !m_applying)
        applyLook();
}

void RegisterScreen::applyLook()
{
    m_applying = true;
    const KitLook look = KitLook::at(this);
    const VeyPalette &colors = look.palette();
    setBackgroundColor(this, colors.pageBackground);
    m_heading->setFont(look.font(look.theme->textTheme.headlineSmall, QFont::Bold));
    setTextColor(m_heading, colors.text);
    setTextColor(m_errorText, colors.error);
    setTextColor(m_termsText, colors.text);
    setTextColor(m_privacyText, colors.text);
    m_termsText->setText(agreementText(kTermsName, colors.primary));
    m_privacyText->setText(agreementText(kPrivacyName, colors.primary));
    m_obscurePassword->setIconColor(look.theme->input.prefixIconColor);
    m_applying = false;
}

} // namespace veyra
