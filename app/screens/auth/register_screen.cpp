/*
 * The registration page, set inside a PageFrame with an app bar. It shows a logo and heading above
 * a card with the id, an optional nickname, the password and its confirmation, two agreement rows,
 * an error line and the register button. The button starts _register as a detached task: it
 * gathers a RegisterForm, checks it locally and awaits the session's registerAccount. On success
 * it posts a notice and restarts at the sign-in route. The agreement texts are rich text coloured
 * by applyLook, and this screen filters mouse releases on them so a tap flips their boxes.
 */
#include "screens/auth/register_screen.h"

#include "l10n.h"
#include "providers/account_state.h"
#include "screens/auth/auth_checks.h"
#include "screens/auth/auth_form_parts.h"
#include "screens/page/page_frame.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "services/server_bounds.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/app_logo.h"
#include "widgets/kit_look.h"
#include "widgets/line_field.h"
#include "widgets/look_follower.h"
#include "widgets/notice_host.h"
#include "widgets/password_visibility.h"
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

// agreementText escapes these names before putting them into rich text.
const QString kTermsName = QStringLiteral("《用户服务协议》");
const QString kPrivacyName = QStringLiteral("《隐私政策》");

// Builds a label's rich text: the fixed lead-in, then the name in a span coloured with
// accent.name(), a "#rrggbb" string. Both texts are HTML-escaped, so the span is the only markup.
QString agreementText(const QString &documentName, const QColor &accent)
{
    return QStringLiteral("%1<span style=\"color:%2\">%3</span>")
        .arg(QStringLiteral("我已阅读并同意").toHtmlEscaped(), accent.name(),
            documentName.toHtmlEscaped());
}

} // namespace

RegisterScreen::RegisterScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_frame(new PageFrame(this))
    , m_heading(new QLabel)
    , m_loginIdController(new LineField(ServerBounds::kId))
    , m_nicknameController(new LineField(ServerBounds::kName))
    , m_passwordController(new LineField(ServerBounds::kPassword))
    , m_confirmController(new LineField(ServerBounds::kPassword))
    , m_obscurePassword(new PasswordVisibility(m_passwordController))
    , m_agreedTerms(new QCheckBox)
    , m_agreedPrivacy(new QCheckBox)
    , m_termsText(new QLabel)
    , m_privacyText(new QLabel)
    , m_errorText(formErrorLabel())
    , m_registerButton(new SpinnerButton(QString()))
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    const int gap = int(metrics.pageGap);
    const int padding = int(metrics.cardPadding);
    setObjectName(QStringLiteral("registerScreen"));
    m_frame->bar()->setObjectName(QStringLiteral("registerAppBar"));
    m_heading->setObjectName(QStringLiteral("registerHeading"));
    VeyTheme::setRole(m_heading, VeyRole::Title);
    m_loginIdController->setObjectName(QStringLiteral("loginIdField"));
    m_loginIdController->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_nicknameController->setObjectName(QStringLiteral("nicknameField"));
    m_passwordController->setObjectName(QStringLiteral("passwordField"));
    m_confirmController->setObjectName(QStringLiteral("confirmField"));
    // Only the password field gets a PasswordVisibility; the confirmation is masked here and has
    // no toggle of its own.
    m_confirmController->setEchoMode(QLineEdit::Password);
    m_agreedTerms->setObjectName(QStringLiteral("agreedTerms"));
    m_agreedPrivacy->setObjectName(QStringLiteral("agreedPrivacy"));
    m_termsText->setObjectName(QStringLiteral("agreedTermsText"));
    m_privacyText->setObjectName(QStringLiteral("agreedPrivacyText"));
    m_registerButton->setObjectName(QStringLiteral("registerButton"));
    m_registerButton->setFixedHeight(int(metrics.formButtonHeight));

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("registerCard"));
    VeyTheme::setRole(card, VeyRole::PaperCard);
    auto *fields = new QVBoxLayout(card);
    fields->setSpacing(gap);
    fields->setContentsMargins(padding, padding, padding, padding);
    fields->addWidget(labelledField(QStringLiteral("登录ID (邮箱/手机号)"), m_loginIdController));
    fields->addWidget(labelledField(QStringLiteral("昵称 (选填)"), m_nicknameController));
    fields->addWidget(labelledField(QStringLiteral("密码 (至少6位)"), m_passwordController));
    fields->addWidget(labelledField(QStringLiteral("确认密码"), m_confirmController));
    // Each agreement row installs this screen as the event filter of its text label; see
    // eventFilter.
    fields->addWidget(_checkRow(m_agreedTerms, m_termsText));
    fields->addWidget(_checkRow(m_agreedPrivacy, m_privacyText));
    fields->addWidget(m_errorText);
    fields->addWidget(m_registerButton);

    auto *column = new QWidget;
    auto *rows = new QVBoxLayout(column);
    rows->setSpacing(gap);
    rows->addWidget(new AppLogo(int(metrics.pageLogo)), 0, Qt::AlignHCenter);
    rows->addWidget(m_heading, 0, Qt::AlignHCenter);
    rows->addSpacing(gap);
    rows->addWidget(card);

    m_frame->addContent(centredScrollingColumn(column));

    connect(m_registerButton, &QPushButton::clicked, this,
        [this] { startDetached(_register(), QStringLiteral("RegisterScreen._register")); });
    connect(
        m_context.store->account, &AccountState::accountChanged, this, &RegisterScreen::showBusy);
    // applyLook is the only place the agreement texts are set, so they stay empty until followLook
    // has it run.
    showBusy();
    followLook(this, &RegisterScreen::applyLook, &RegisterScreen::retranslate);
}

void RegisterScreen::retranslate()
{
    m_frame->bar()->setTitle(L10n::tr(QStringLiteral("register")));
    m_heading->setText(L10n::tr(QStringLiteral("n055")));
    m_registerButton->setText(L10n::tr(QStringLiteral("register")));
}

QWidget *RegisterScreen::_checkRow(QCheckBox *value, QLabel *text)
{
    // Rich text is needed so the coloured span from agreementText is drawn.
    text->setTextFormat(Qt::RichText);
    VeyTheme::setRole(text, VeyRole::Body);
    text->setCursor(Qt::PointingHandCursor);
    // The filter turns a left-button release on the text into a toggle of its box. A click on the
    // box itself needs no filter.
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
    // Only a left-button release counts; presses and other buttons are ignored here.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_termsText)
            m_agreedTerms->setChecked(!m_agreedTerms->isChecked());
        else if (watched == m_privacyText)
            m_agreedPrivacy->setChecked(!m_agreedPrivacy->isChecked());
    }
    // The event is still handed to the base filter, which does not consume it, so the label
    // handles it as usual.
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> RegisterScreen::_register()
{
    RegisterForm form;
    // The id is trimmed as on the sign-in page. The nickname is taken raw and trimmed later by
    // registerNickname, and both passwords go as typed.
    form.loginId = m_loginIdController->text().trimmed();
    form.nickname = m_nicknameController->text();
    form.password = m_passwordController->text();
    form.confirmation = m_confirmController->text();
    form.agreedTerms = m_agreedTerms->isChecked();
    form.agreedPrivacy = m_agreedPrivacy->isChecked();
    // The checks run in registerFormError's order, and the first one that fails is the only
    // message shown.
    if (const std::optional<QString> error = registerFormError(form)) {
        setErrorText(error);
        co_return;
    }
    // Taken before the await, so a page closed during the request is left alone when the answer
    // arrives.
    const StillShown shown(this);
    const std::optional<QString> answer = co_await m_context.store->session.registerAccount(
        form.loginId, form.password, registerNickname(form.nickname));
    if (!shown)
        co_return;
    if (answer) {
        setErrorText(answer);
        co_return;
    }
    // NoticeHost::of may find no host; then the success notice is skipped, but the page still
    // restarts at sign-in.
    if (NoticeHost *notices = NoticeHost::of(this)) {
        NoticeOptions options;
        // The notice is drawn on the primary colour of the look currently in force at this widget.
        options.background = KitLook::at(this).palette().primary;
        notices->showNotice(L10n::tr(QStringLiteral("n020")), options);
    }
    restartAt(m_context, Route::Login);
}

void RegisterScreen::setErrorText(const std::optional<QString> &text)
{
    showFormError(m_errorText, text);
}

void RegisterScreen::showBusy()
{
    m_registerButton->setBusy(m_context.store->account->isLoading());
}

void RegisterScreen::applyLook()
{
    // The document names are drawn in the accent colour inside the rich text; the card is paper,
    // white in both themes, so it is the light theme's accent.
    const QColor accent = VeyTheme::lightPalette().primary;
    // Both agreement texts are rebuilt on each call, always with that fixed light accent.
    m_termsText->setText(agreementText(kTermsName, accent));
    m_privacyText->setText(agreementText(kPrivacyName, accent));
}

} // namespace veyra
