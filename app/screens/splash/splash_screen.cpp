/*
 * Runs the start sequence. The constructor builds the page and starts _init at once. _init awaits
 * the program configuration: on failure it shows the reason and a retry button in place of the
 * spinner, then stops. Otherwise it starts the store session and arms a one-shot timer of
 * kUpdateCheckPause on the program's clock. When the timer fires, _checkUpdate runs the update
 * prompt, asks auth whether a session exists, and puts the signed-in page or the login screen in
 * the splash's place. Every await is followed by a StillShown check, since the page may be
 * destroyed while it waits.
 */
#include "screens/splash/splash_screen.h"

#include "l10n.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "screens/routes.h"
#include "services/auth_service.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "utils/preference_store.h"
#include "widgets/app_logo.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/spinner.h"
#include "widgets/still_shown.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace veyra {

SplashScreen::SplashScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_title(new QLabel(QStringLiteral("Veyra Veyra")))
    , m_slogan(new QLabel(QStringLiteral("小而美的即时通讯")))
    , m_spinner(new Spinner)
    , m_failure(new QLabel)
    , m_retry(new QPushButton)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    setObjectName(QStringLiteral("splashScreen"));
    VeyTheme::setRole(this, VeyRole::PaperPage);
    m_title->setObjectName(QStringLiteral("splashTitle"));
    VeyTheme::setRole(m_title, VeyRole::Headline);
    m_slogan->setObjectName(QStringLiteral("splashSlogan"));
    VeyTheme::setRole(m_slogan, VeyRole::Secondary);
    m_spinner->setObjectName(QStringLiteral("splashSpinner"));
    m_spinner->setDiameter(metrics.splashSpinner);
    m_failure->setObjectName(QStringLiteral("splashFailure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignHCenter);
    m_failure->setMaximumWidth(int(metrics.formColumnWidth));
    VeyTheme::setRole(m_failure, VeyRole::Error);
    m_retry->setObjectName(QStringLiteral("splashRetry"));
    m_retry->hide();
    m_failure->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(int(metrics.pageGap));
    layout->addStretch(1);
    layout->addWidget(new AppLogo(int(metrics.splashLogo)), 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_slogan, 0, Qt::AlignHCenter);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    layout->addWidget(m_failure, 0, Qt::AlignHCenter);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(m_retry, &QPushButton::clicked, this, &SplashScreen::retry);
    // Binds the letter spacing to look changes and the retry text to language changes.
    followLook(this, &SplashScreen::applyLook, &SplashScreen::retranslate);

    // Apart from this call, only retry starts the sequence again.
    startDetached(_init(), QStringLiteral("SplashScreen._init"));
}

SplashScreen::~SplashScreen() = default;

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
    // The style sheet gives the title its size and weight; the spacing it cannot express.
    QFont title = m_title->font();
    title.setLetterSpacing(
        QFont::AbsoluteSpacing, VeyKitMetrics::standard().splashTitleLetterSpacing);
    m_title->setFont(title);
}

void SplashScreen::retranslate()
{
    m_retry->setText(L10n::tr(QStringLiteral("retry")));
}

QCoro::Task<> SplashScreen::_init()
{
    const StillShown shown(this);
    // The message is copied out of the handler so the page's survival can be checked before any
    // widget is touched.
    std::optional<QString> failure;
    try {
        co_await m_context.program->initConfig();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!shown)
        co_return;
    // Without the configured host nothing can start: the page waits for a retry instead.
    if (failure) {
        showFailure(failure);
        co_return;
    }
    co_await m_context.store->session.start();
    if (!shown)
        co_return;
    // The pause is a timer of the page, not an awaited sleep: a page that goes meanwhile leaves
    // nothing waiting behind it.
    m_pause = m_context.program->clock->singleShot(kUpdateCheckPause,
        [this] { startDetached(_checkUpdate(), QStringLiteral("SplashScreen._checkUpdate")); });
}

void SplashScreen::retry()
{
    PreferenceStore *preferences = m_context.program->preferences;
    // Preferences are reread only when the store reports a read failure; a null store is skipped.
    if (preferences && preferences->readFailure())
        preferences->reload();
    // Clearing the failure brings the spinner back before the new attempt starts.
    showFailure(std::nullopt);
    startDetached(_init(), QStringLiteral("SplashScreen._init"));
}

void SplashScreen::showFailure(const std::optional<QString> &reason)
{
    // The failure text, the retry button and the spinner switch together, so the page shows either
    // the busy state or the failure with its retry button, never both.
    m_failure->setText(reason ? QStringLiteral("无法读取设置：") + *reason : QString());
    m_failure->setVisible(reason.has_value());
    m_retry->setVisible(reason.has_value());
    m_spinner->setVisible(!reason.has_value());
}

QCoro::Task<> SplashScreen::_checkUpdate()
{
    const StillShown shown(this);
    co_await UpdatePrompt::checkAndPrompt(
        this, m_context.program->update, m_context.system->openUrl);
    if (!shown)
        co_return;
    const bool loggedIn = co_await m_context.server->auth->isLoggedIn();
    if (!shown)
        co_return;
    // True from isLoggedIn leads to Route::SignedIn, false to Route::Login; the widget that is
    // built is handed on to be placed.
    _replaceStartupRoute(buildPage(m_context, loggedIn ? Route::SignedIn : Route::Login));
}

void SplashScreen::_replaceStartupRoute(QWidget *route)
{
    Navigator *navigator = Navigator::of(this);
    // With no navigator the new page would have no owner, so it is deleted here.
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
