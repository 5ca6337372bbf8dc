#include "screens/signed_in/signed_in_page.h"

#include "l10n.h"
#include "providers/app_state.h"
#include "screens/auth/login_screen.h"
#include "screens/root/app_logo.h"
#include "screens/root/app_stores.h"
#include "screens/root/text_color.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "widgets/kit_look.h"
#include "widgets/navigator.h"
#include "widgets/spinner_button.h"
#include "widgets/still_shown.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace veyra {

namespace {

constexpr int kLogoSide = 80;
constexpr int kGap = 12;

} // namespace

SignedInPage::SignedInPage(AppStores &stores, QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_name(new QLabel)
    , m_loginId(new QLabel)
    , m_signOut(
          new SpinnerButton(L10n::tr(QStringLiteral("logout")), SpinnerButton::Form::Outlined))
{
    setObjectName(QStringLiteral("signedInPage"));
    setAutoFillBackground(true);
    m_name->setObjectName(QStringLiteral("signedInName"));
    m_name->setTextFormat(Qt::PlainText);
    m_loginId->setObjectName(QStringLiteral("signedInLoginId"));
    m_loginId->setTextFormat(Qt::PlainText);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(kGap);
    layout->addStretch(1);
    layout->addWidget(new AppLogo(kLogoSide), 0, Qt::AlignHCenter);
    layout->addWidget(m_name, 0, Qt::AlignHCenter);
    layout->addWidget(m_loginId, 0, Qt::AlignHCenter);
    layout->addWidget(m_signOut, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(m_signOut, &QPushButton::clicked, this,
        [this] { startDetached(signOut(), QStringLiteral("SignedInPage.signOut")); });
    connect(&m_stores.appState(), &AppState::changed, this, &SignedInPage::showAccount);
    showAccount();
    applyLook();
}

void SignedInPage::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // A signed-in start is measured up to this line (scripts/bench).
    if (!m_painted) {
        m_painted = true;
        qCInfo(lcUi) << "signed-in page: first frame";
    }
}

void SignedInPage::showAccount()
{
    const std::optional<UserModel> &user = m_stores.appState().account().currentUser();
    if (!user) {
        m_name->clear();
        m_loginId->clear();
        return;
    }
    m_name->setText(user->nickname.value_or(user->loginId));
    m_loginId->setText(user->loginId);
}

QCoro::Task<> SignedInPage::signOut()
{
    const StillShown shown(this);
    m_signOut->setBusy(true);
    co_await m_stores.appState().logout();
    if (!shown)
        co_return;
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(new LoginScreen(m_stores));
}

void SignedInPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event) && !m_applying)
        applyLook();
}

void SignedInPage::applyLook()
{
    m_applying = true;
    const KitLook look = KitLook::at(this);
    setBackgroundColor(this, look.palette().pageBackground);
    m_name->setFont(look.font(look.theme->textTheme.headlineSmall, QFont::Bold));
    m_loginId->setFont(look.font(look.theme->textTheme.bodyMedium));
    setTextColor(m_name, look.palette().text);
    setTextColor(m_loginId, look.palette().secondaryText);
    m_applying = false;
}

} // namespace veyra
