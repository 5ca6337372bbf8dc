/*
 * Hosts one partner product in an embedded web view behind a sign-on step. Each start, reload or
 * pill switch resets the visible state, arms the load timer and runs signOnAndNavigate. That call
 * resolves a signed entry URL and then navigates, creating the web view on first use. The view's
 * loadFinished and loadFailed signals, the timer and a failed sign-on all end in _succeed or
 * _fail. Those update m_loading, m_error, m_hint and m_needsRelogin, and showState redraws the
 * cover and error view from these fields alone. Continuations after an await are guarded by
 * StillShown, so a screen that is gone or a superseded sign-on changes nothing.
 */
#include "screens/embed/halvo_container_screen.h"

#include "screens/embed/embed_rules.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "screens/routes.h"
#include "services/auth_service.h"
#include "services/media_token_service.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/log_categories.h"
#include "widgets/app_bar.h"
#include "widgets/controls/popup_menu.h"
#include "widgets/controls/segmented_control.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/spinner.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// Used when no sign-on secret could be obtained; this is the only failure that sets needsRelogin.
const QString kSignedOut = QStringLiteral("登录状态已失效，请重新登录");
const QString kSignedOutHint = QStringLiteral("重新登录后会重新获取访问票据");

VeyEmbedProduct productArgument(const QVariantMap &arguments)
{
    // An absent or unrecognised name falls back to Halvo.
    return VeyEmbed::productNamed(arguments.value(QStringLiteral("product")).toString())
        .value_or(VeyEmbedProduct::halvo);
}

std::optional<QString> pathArgument(const QVariantMap &arguments)
{
    const QVariant value = arguments.value(QStringLiteral("initialPath"));
    // Only an absent or null value means no path. An empty string is kept as a present, empty
    // path.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

QLabel *centredLabel(const QString &objectName, VeyRole role)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    // Plain text, so error messages and host names are shown literally and never read as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    VeyTheme::setRole(label, role);
    return label;
}

} // namespace

HalvoContainerScreen::HalvoContainerScreen(
    const ScreenContext &context, const QVariantMap &arguments)
    : HalvoContainerScreen(context, productArgument(arguments), pathArgument(arguments))
{ }

HalvoContainerScreen::HalvoContainerScreen(const ScreenContext &context, VeyEmbedProduct product,
    std::optional<QString> initialPath, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_firstProduct(product)
    , m_initialPath(std::move(initialPath))
    , _product(product)
    , m_currentUrl(VeyEmbed::baseUrlOf(context.media->addresses->serverHost(), product))
    , m_pills(new SegmentedControl)
    , m_webArea(new QWidget)
    , m_cover(new QWidget)
    , m_errorView(nullptr)
{
    setObjectName(QStringLiteral("halvoContainerScreen"));
    VeyTheme::setRole(this, VeyRole::Page);
    setAttribute(Qt::WA_StyledBackground);

    auto *bar = new AppBar;
    bar->setObjectName(QStringLiteral("halvoBar"));
    connect(bar, &AppBar::backRequested, this, &HalvoContainerScreen::_back);
    QStringList labels;
    for (const VeyEmbedProductInfo &entry : VeyEmbed::products())
        labels << entry.label;
    m_pills->setObjectName(QStringLiteral("productPills"));
    m_pills->setLabels(labels);
    // The pill index and the enum value are used interchangeably here, at the segmentPressed
    // lambda and in showState. VeyEmbed::products() must therefore list products in enum order.
    m_pills->setCurrentIndex(int(product));
    connect(m_pills, &SegmentedControl::segmentPressed, this,
        [this](int index) { _switchTo(VeyEmbed::products().at(index).product); });
    bar->setTitleWidget(m_pills);
    QToolButton *refresh
        = bar->addAction(KitIcon::Refresh, QStringLiteral("刷新"), QStringLiteral("refreshButton"));
    connect(refresh, &QToolButton::clicked, this, &HalvoContainerScreen::_reload);
    QToolButton *more = bar->addAction(
        KitIcon::MoreVertical, QStringLiteral("更多"), QStringLiteral("moreButton"));
    connect(more, &QToolButton::clicked, this,
        [this] { startDetached(openMenu(), QStringLiteral("HalvoContainerScreen.menu")); });

    m_webArea->setObjectName(QStringLiteral("webArea"));
    m_cover->setObjectName(QStringLiteral("loadingCover"));
    VeyTheme::setRole(m_cover, VeyRole::Page);
    m_cover->setAttribute(Qt::WA_StyledBackground);
    centredSpinnerPage(QStringLiteral("loadingSpinner"), m_cover);
    // Must run before showState, which writes to the labels and buttons this creates.
    m_errorView = buildErrorView();

    // One cell: the view below, the cover and the error view over it.
    auto *area = new QGridLayout(m_webArea);
    area->setContentsMargins(0, 0, 0, 0);
    // The cover and error view share cell (0,0). The web view's widget is added to the same cell
    // later and lowered beneath them.
    area->addWidget(m_cover, 0, 0);
    area->addWidget(m_errorView, 0, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_webArea, 1);

    showState();
    // The timer is armed before sign-on starts, so the time limit covers the token round trips as
    // well as the page load.
    _armTimeout();
    startDetached(_start(), QStringLiteral("HalvoContainerScreen._start"));
}

HalvoContainerScreen::~HalvoContainerScreen()
{
    // Drops the timer first so its callback cannot run during teardown. The view is then
    // disconnected so any signal it emits while being destroyed does not reach this screen.
    m_loadTimer.reset();
    if (m_view)
        m_view->disconnect(this);
    m_view.reset();
}

QWidget *HalvoContainerScreen::buildErrorView()
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("errorView"));
    VeyTheme::setRole(view, VeyRole::Page);
    view->setAttribute(Qt::WA_StyledBackground);
    auto *globe = centredLabel(QStringLiteral("errorGlobe"), VeyRole::Headline);
    globe->setText(QStringLiteral("🌐"));
    m_errorTitle = centredLabel(QStringLiteral("errorTitle"), VeyRole::Title);
    m_errorText = centredLabel(QStringLiteral("errorText"), VeyRole::Body);
    m_errorHint = centredLabel(QStringLiteral("errorHint"), VeyRole::Secondary);
    m_errorHost = centredLabel(QStringLiteral("errorHost"), VeyRole::Secondary);
    m_reloginButton = new QPushButton(QStringLiteral("重新登录"));
    m_reloginButton->setObjectName(QStringLiteral("reloginButton"));
    connect(m_reloginButton, &QPushButton::clicked, this,
        [this] { startDetached(_relogin(), QStringLiteral("HalvoContainerScreen._relogin")); });
    m_retryButton = new QPushButton(QStringLiteral("重试"));
    m_retryButton->setObjectName(QStringLiteral("retryButton"));
    connect(m_retryButton, &QPushButton::clicked, this, &HalvoContainerScreen::_reload);
    m_retryTextButton = new QPushButton(QStringLiteral("重试"));
    m_retryTextButton->setObjectName(QStringLiteral("retryTextButton"));
    VeyTheme::setRole(m_retryTextButton, VeyRole::TextButton);
    connect(m_retryTextButton, &QPushButton::clicked, this, &HalvoContainerScreen::_reload);
    auto *browser = new QPushButton(QStringLiteral("或用浏览器打开"));
    browser->setObjectName(QStringLiteral("openInBrowserButton"));
    VeyTheme::setRole(browser, VeyRole::TextButton);
    connect(browser, &QPushButton::clicked, this, &HalvoContainerScreen::_openInBrowser);

    auto *column = new QVBoxLayout;
    column->setSpacing(int(metrics.compactGap));
    column->addWidget(globe);
    column->addWidget(m_errorTitle);
    column->addWidget(m_errorText);
    column->addWidget(m_errorHint);
    column->addWidget(m_errorHost);
    column->addSpacing(int(metrics.pageGap));
    column->addWidget(m_reloginButton, 0, Qt::AlignHCenter);
    column->addWidget(m_retryTextButton, 0, Qt::AlignHCenter);
    column->addWidget(m_retryButton, 0, Qt::AlignHCenter);
    column->addWidget(browser, 0, Qt::AlignHCenter);
    auto *outer = new QVBoxLayout(view);
    const int gap = int(metrics.pageGap);
    outer->setContentsMargins(gap, gap, gap, gap);
    outer->addStretch(1);
    outer->addLayout(column);
    outer->addStretch(1);
    return view;
}

void HalvoContainerScreen::showState()
{
    m_pills->setCurrentIndex(int(_product));
    m_cover->setVisible(m_loading);
    // The error view takes precedence: when an error is set it is raised over the cover, whatever
    // m_loading says.
    m_errorView->setVisible(m_error.has_value());
    if (m_error) {
        m_errorTitle->setText(VeyEmbed::info(_product).label + QStringLiteral("暂时打不开"));
        m_errorText->setText(*m_error);
        m_errorHint->setText(m_hint.value_or(QString()));
        m_errorHint->setVisible(m_hint.has_value());
        m_errorHost->setText(
            VeyEmbed::displayHostOf(m_context.media->addresses->serverHost(), _product));
        // A sign-out failure offers re-login plus a text-style retry; any other failure offers
        // only the filled retry button.
        m_reloginButton->setVisible(m_needsRelogin);
        m_retryTextButton->setVisible(m_needsRelogin);
        m_retryButton->setVisible(!m_needsRelogin);
        m_errorView->raise();
    } else if (m_loading) {
        m_cover->raise();
    }
}

std::optional<QString> HalvoContainerScreen::pathFor(VeyEmbedProduct product) const
{
    // The initial path belongs only to the first product. Switching back to that product reuses
    // it, and any other product opens at its default entry.
    if (product == m_firstProduct)
        return m_initialPath;
    return std::nullopt;
}

QCoro::Task<> HalvoContainerScreen::_start()
{
    return signOnAndNavigate(_product);
}

QCoro::Task<> HalvoContainerScreen::signOnAndNavigate(VeyEmbedProduct product)
{
    // shown is checked after the await, so a sign-on overtaken by a later one, or one that
    // outlives the screen, neither changes m_currentUrl nor navigates.
    const StillShown shown(this, m_signOns);
    const std::optional<QString> url = co_await _resolveEntryUrl(product, pathFor(product), shown);
    if (!shown || !url)
        co_return;
    m_currentUrl = *url;
    _navigate(*url);
}

QCoro::Task<std::optional<QString>> HalvoContainerScreen::_resolveEntryUrl(
    VeyEmbedProduct product, std::optional<QString> path, StillShown shown)
{
    const VeyEmbedProductInfo &entry = VeyEmbed::info(product);
    const PartnerSignOn services = m_context.program->partner;
    AuthService *auth = m_context.server->auth;
    std::optional<QString> secret;
    // A product without a sign-on path needs a ticket: the chat server's auth token is fetched and
    // passed to signSso with the product's name. A product with a path uses the partner access
    // token, and any exception from fetching it counts as no secret.
    if (!entry.ssoPath) {
        std::optional<QString> token;
        if (auth)
            token = co_await auth->token();
        if (!shown)
            co_return std::nullopt;
        if (token && !token->isEmpty() && services.signSso)
            secret = co_await services.signSso(*token, entry.name);
    } else if (services.ensureAccessToken) {
        try {
            secret = co_await services.ensureAccessToken();
        } catch (...) {
            secret.reset();
        }
    }
    if (!shown)
        co_return std::nullopt;
    // An empty secret is treated the same as none.
    if (secret && !secret->isEmpty()) {
        const QString host = m_context.media->addresses->serverHost();
        // The two URL builders take the secret and the path in different argument positions.
        const QString url = entry.ssoPath ? VeyEmbed::entryUrlOf(host, product, *secret, path)
                                          : VeyEmbed::ticketUrlOf(host, product, path, *secret);
        _traceToken(product, *secret, url);
        co_return url;
    }
    // Stored tokens are cleared before the sign-out failure is shown. shown is checked again
    // because forgetTokens is itself awaited.
    if (services.forgetTokens)
        co_await services.forgetTokens();
    if (shown)
        _fail(kSignedOut, kSignedOutHint, true);
    co_return std::nullopt;
}

void HalvoContainerScreen::_initWindows()
{
    try {
        // The web view is created lazily on the first navigation. A missing factory and a null
        // result both go through the throw into the catch, which fails the page.
        std::unique_ptr<engine::WebView> view = m_context.system->createWebView
            ? m_context.system->createWebView(m_webArea)
            : nullptr;
        if (!view)
            throw std::runtime_error("没有可用的网页引擎");
        connect(view.get(), &engine::WebView::loadFinished, this, [this](bool ok) {
            // A false result is ignored here; failures arrive through loadFailed or the load
            // timer.
            if (ok)
                _succeed();
        });
        connect(view.get(), &engine::WebView::loadFailed, this,
            [this](engine::WebLoadError status) { _fail(embedWebErrorText(status, _product)); });
        connect(view.get(), &engine::WebView::historyChanged, this,
            &HalvoContainerScreen::_setCanGoBack);
        // Loads m_currentUrl, which signOnAndNavigate has just set to the signed URL.
        view->load(QUrl(m_currentUrl));
        // The widget pointer is taken before the view is moved into m_view.
        QWidget *widget = view->widget();
        m_view = std::move(view);
        if (widget) {
            static_cast<QGridLayout *>(m_webArea->layout())->addWidget(widget, 0, 0);
            // Lowered so the cover and error view in the same cell stay on top.
            widget->lower();
            widget->show();
        }
    } catch (const std::exception &error) {
        _fail(QStringLiteral("无法启动内嵌浏览器：") + exceptionText(error));
    }
}

void HalvoContainerScreen::_navigate(const QString &url)
{
    // Later navigations reuse the same view and only load the new URL.
    if (!m_view)
        _initWindows();
    else
        m_view->load(QUrl(url));
}

void HalvoContainerScreen::_armTimeout()
{
    // The earlier timer is dropped first so its callback cannot fire for a finished attempt.
    m_loadTimer.reset();
    m_loadTimer = m_context.program->clock->singleShot(kLoadTimeLimit, [this] {
        // The timeout fails the page only while still loading and not already in error.
        if (StillShown::isStillPlaced(this) && m_loading && !m_error)
            _fail(QStringLiteral("加载超时，请检查网络后重试"));
    });
}

void HalvoContainerScreen::_succeed()
{
    if (!StillShown::isStillPlaced(this))
        return;
    m_loadTimer.reset();
    // A late loadFinished after a failure leaves the error view in place.
    if (!m_error && m_loading) {
        m_loading = false;
        showState();
    }
}

void HalvoContainerScreen::_fail(
    const QString &message, const std::optional<QString> &hint, bool needsRelogin)
{
    if (!StillShown::isStillPlaced(this))
        return;
    // The latest call wins: it stops the timer and overwrites any earlier message, hint and
    // re-login flag.
    m_loadTimer.reset();
    m_loading = false;
    m_error = message;
    m_hint = hint;
    m_needsRelogin = needsRelogin;
    showState();
}

void HalvoContainerScreen::_setCanGoBack(bool flag)
{
    // The value is only read by _back, to choose between web history and popping the screen.
    if (StillShown::isStillPlaced(this) && flag != m_canGoBack)
        m_canGoBack = flag;
}

void HalvoContainerScreen::_reload()
{
    // Clears the re-login state too, then signs on again even when a view already exists.
    m_loading = true;
    m_error.reset();
    m_hint.reset();
    m_needsRelogin = false;
    showState();
    _armTimeout();
    startDetached(signOnAndNavigate(_product), QStringLiteral("HalvoContainerScreen._reload"));
}

void HalvoContainerScreen::_switchTo(VeyEmbedProduct product)
{
    // Pressing the current product's pill does nothing.
    if (product == _product)
        return;
    // The product is stored before signing on, so showState and the view's loadFailed messages
    // already name the new product.
    _product = product;
    m_loading = true;
    m_error.reset();
    m_hint.reset();
    showState();
    _armTimeout();
    startDetached(signOnAndNavigate(product), QStringLiteral("HalvoContainerScreen._switchTo"));
}

void HalvoContainerScreen::_back()
{
    // Steps back through the page's own history first; the screen is popped only when there is
    // none.
    if (m_view && m_canGoBack) {
        m_view->goBack();
        return;
    }
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}

void HalvoContainerScreen::_openInBrowser()
{
    bool opened = false;
    try {
        const SystemServices &system = *m_context.system;
        // Opens the product's unsigned base URL. A missing openUrl, a false result or an exception
        // all end in a two-second notice.
        opened = system.openUrl
            && system.openUrl(
                QUrl(VeyEmbed::baseUrlOf(m_context.media->addresses->serverHost(), _product)));
    } catch (const std::exception &) {
        opened = false;
    }
    if (!opened) {
        if (NoticeHost *notices = NoticeHost::of(this))
            notices->showNotice(
                QStringLiteral("无法打开系统浏览器"), NoticeOptions { std::chrono::seconds(2) });
    }
}

QCoro::Task<> HalvoContainerScreen::_relogin()
{
    const StillShown shown(this);
    ScreenContext context = m_context;
    // Logs the session out before returning to Login, and only returns while the screen is still
    // shown.
    co_await context.store->session.logout();
    if (shown)
        restartAt(context, Route::Login);
}

QCoro::Task<> HalvoContainerScreen::openMenu()
{
    const StillShown shown(this);
    auto *button = findChild<QToolButton *>(QStringLiteral("moreButton"));
    // The menu opens at the bottom-left corner of the more button, in window coordinates.
    const QPoint at = button->mapTo(window(), QPoint(0, button->height()));
    QList<PopupMenuItem> items;
    items << PopupMenuItem { QStringLiteral("browser"), QStringLiteral("用浏览器打开") };
    items << PopupMenuItem { QStringLiteral("reload"), QStringLiteral("重新加载") };
    QCoro::Task<std::optional<QVariant>> chosen = PopupMenu::choose(this, at, items);
    const std::optional<QVariant> choice = co_await std::move(chosen);
    // A dismissed menu yields no choice and does nothing.
    if (!shown || !choice)
        co_return;
    if (choice->toString() == QStringLiteral("browser"))
        _openInBrowser();
    else if (choice->toString() == QStringLiteral("reload"))
        _reload();
}

void HalvoContainerScreen::_traceToken(
    VeyEmbedProduct product, const QString &token, const QString &url)
{
    // Only the product, the token's length and the masked URL reach the log.
    debugLog(lcUi(), embedTraceLine(product, token, url));
}

} // namespace veyra
