/*
 * Shows the signed-in account's name and login id above a sign-out button, all centred between two
 * stretches. showAccount reads the current user from AppState and runs again on every
 * AppState::changed, clearing both labels when no one is signed in. Sign-out runs as a detached
 * coroutine: the button turns busy, logout is awaited, and only a page that is still shown then
 * restarts navigation at the login route. The first paint is logged once.
 */
#include "screens/signed_in/signed_in_page.h"

#include "l10n.h"
#include "providers/app_state.h"
#include "screens/routes.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "widgets/app_logo.h"
#include "widgets/look_follower.h"
#include "widgets/spinner_button.h"
#include "widgets/still_shown.h"

#include <QLabel>
#include <QVBoxLayout>

namespace veyra {

SignedInPage::SignedInPage(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_name(new QLabel)
    , m_loginId(new QLabel)
    , m_signOut(new SpinnerButton(QString(), SpinnerButton::Form::Outlined))
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    setObjectName(QStringLiteral("signedInPage"));
    VeyTheme::setRole(this, VeyRole::Page);
    m_name->setObjectName(QStringLiteral("signedInName"));
    m_name->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(m_name, VeyRole::Title);
    m_loginId->setObjectName(QStringLiteral("signedInLoginId"));
    m_loginId->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(m_loginId, VeyRole::Secondary);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(int(metrics.compactGap));
    layout->addStretch(1);
    layout->addWidget(new AppLogo(int(metrics.pageLogo)), 0, Qt::AlignHCenter);
    layout->addWidget(m_name, 0, Qt::AlignHCenter);
    layout->addWidget(m_loginId, 0, Qt::AlignHCenter);
    layout->addWidget(m_signOut, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // A click handler cannot await, so the sign-out coroutine is started detached under a name.
    connect(m_signOut, &QPushButton::clicked, this,
        [this] { startDetached(signOut(), QStringLiteral("SignedInPage.signOut")); });
    connect(m_context.appState, &AppState::changed, this, &SignedInPage::showAccount);
    showAccount();
    // No look-specific work is passed, only the language callback, because the button's text is
    // the one string here that is translated.
    LookFollower::follow(this, {}, [this] { retranslate(); });
}

void SignedInPage::retranslate()
{
    m_signOut->setText(L10n::tr(QStringLiteral("logout")));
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
    const std::optional<UserModel> &user = m_context.appState->account().currentUser();
    if (!user) {
        m_name->clear();
        m_loginId->clear();
        return;
    }
    // With no nickname the login id stands in, so an account whose login id is "alice" shows
    // "alice" on both labels.
    m_name->setText(user->nickname.value_or(user->loginId));
    m_loginId->setText(user->loginId);
}

QCoro::Task<> SignedInPage::signOut()
{
    // Taken before the await so that the page's survival can be checked after logout returns.
    const StillShown shown(this);
    m_signOut->setBusy(true);
    co_await m_context.appState->logout();
    // A page destroyed during logout must not touch its members, m_context included, so the
    // coroutine ends here.
    if (!shown)
        co_return;
    restartAt(m_context, Route::Login);
}

} // namespace veyra
