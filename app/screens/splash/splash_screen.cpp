#include "screens/splash/splash_screen.h"

#include "providers/app_state.h"
#include "screens/auth/login_screen.h"
#include "screens/root/app_logo.h"
#include "screens/root/app_stores.h"
#include "screens/root/text_color.h"
#include "screens/signed_in/signed_in_page.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "widgets/kit_look.h"
#include "widgets/navigator.h"
#include "widgets/spinner.h"
#include "widgets/still_shown.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace veyra {

namespace {

constexpr int kLogoSide = 100;
constexpr double kTitleSize = 28;
constexpr double kTitleLetterSpacing = 2;
constexpr double kSloganSize = 14;
constexpr double kSpinnerDiameter = 24;
constexpr int kGap = 16;

} // namespace

SplashScreen::SplashScreen(AppStores &stores, ShellServices services, QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_services(std::move(services))
    , m_title(new QLabel(QStringLiteral("Veyra Veyra")))
    , m_slogan(new QLabel(QStringLiteral("小而美的即时通讯")))
{
    setObjectName(QStringLiteral("splashScreen"));
    setAutoFillBackground(true);
    m_title->setObjectName(QStringLiteral("splashTitle"));
    m_slogan->setObjectName(QStringLiteral("splashSlogan"));
    auto *spinner = new Spinner;
    spinner->setObjectName(QStringLiteral("splashSpinner"));
    spinner->setDiameter(kSpinnerDiameter);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(kGap);
    layout->addStretch(1);
    layout->addWidget(new AppLogo(kLogoSide), 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_slogan, 0, Qt::AlignHCenter);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    applyLook();

    startDetached(_init(), QStringLiteral("SplashScreen._init"));
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event) && !m_applying)
        applyLook();
}

void SplashScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Start-up time is measured up to this line (scripts/bench).
    if (!m_painted) {
        m_painted = true;
        qCInfo(lcUi) << "splash screen: first frame";
    }
}

void SplashScreen::applyLook()
{
    m_applying = true;
    const KitLook look = KitLook::at(this);
    setBackgroundColor(this, look.palette().surface);

    VeyTextStyle title = look.theme->textTheme.headlineLarge;
    title.fontSize = kTitleSize;
    title.letterSpacing = kTitleLetterSpacing;
    m_title->setFont(look.font(title, QFont::Bold));
    setTextColor(m_title, look.palette().text);

    VeyTextStyle slogan = look.theme->textTheme.bodyMedium;
    slogan.fontSize = kSloganSize;
    m_slogan->setFont(look.font(slogan));
    setTextColor(m_slogan, look.palette().secondaryText);
    m_applying = false;
}

QCoro::Task<> SplashScreen::_init()
{
    const StillShown shown(this);
    co_await m_services.initConfig();
    if (!shown)
        co_return;
    co_await m_stores.appState().initialize();
    if (!shown)
        co_return;
    // The pause is a timer of the page, not an awaited sleep: a page that goes meanwhile leaves
    // nothing waiting behind it.
    m_pause = m_services.clock->singleShot(kUpdateCheckPause,
        [this] { startDetached(_checkUpdate(), QStringLiteral("SplashScreen._checkUpdate")); });
}

QCoro::Task<> SplashScreen::_checkUpdate()
{
    const StillShown shown(this);
    co_await UpdatePrompt::checkAndPrompt(this, m_services.update);
    if (!shown)
        co_return;
    const bool loggedIn = co_await m_stores.appState().auth().isLoggedIn();
    if (!shown)
        co_return;
    if (loggedIn)
        _replaceStartupRoute(new SignedInPage(m_stores));
    else
        _replaceStartupRoute(new LoginScreen(m_stores));
}

void SplashScreen::_replaceStartupRoute(QWidget *route)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        delete route;
        return;
    }
    // Whatever lies above the splash (a dialog of the device lock gate) stays on top.
    if (navigator->pageOf(this) == this && !navigator->isTopmost(this))
        navigator->replace(this, route);
    else
        navigator->pushReplacement(route);
}

} // namespace veyra
