#include "veyra_app.h"

#include "desktop/deep_link_service.h"
#include "desktop/windows_toast.h"
#include "engine/engine.h"
#include "engine/plugins/window_manager_plugin.h"
#include "l10n.h"
#include "providers/app_state.h"
#include "screens/root/app_stores.h"
#include "screens/root/device_lock_gate.h"
#include "screens/root/media_image_access.h"
#include "screens/splash/splash_screen.h"
#include "services/app_navigator.h"
#include "theme/theme.h"
#include "theme/theme_cross_fade.h"
#include "utils/clock.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "utils/preference_store.h"
#include "widgets/navigator.h"

#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace veyra {

const QString VeyraApp::kDarkModeKey = QStringLiteral("settings_dark_mode");
const QString VeyraApp::kTrayHintShownKey = QStringLiteral("tray_first_hint_shown");

namespace {

const QString kTitle = QStringLiteral("Veyra Veyra");

// The engine registers the window manager with the other plugins; without it the window cannot
// be driven, but the screens still run.
void initWindowManager()
{
    if (!engine::findPlugin<engine::WindowManagerPlugin>())
        throw std::runtime_error("the window manager plugin is not registered");
}

} // namespace

VeyraApp::VeyraApp(ShellServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_stores(std::make_unique<AppStores>(
          m_services.storeServices, *m_services.clock, *m_services.preferences))
    , m_fade(new ThemeCrossFade(this))
    , m_navigator(new Navigator)
    , m_gate(new DeviceLockGate(m_navigator, this))
{
    setObjectName(QStringLiteral("veyraApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gate);
    appNavigatorKey().attach(m_navigator);
    m_messengerKey.attach(new NoticeHost(this, *m_services.clock));

    // Pictures come through the program's disk cache and HTTP client; the store adds its token
    // refresh when it is made, just below.
    MediaImageServices::process() = mediaImageAccess();
    // The store exists from the first frame on, and every change of it redraws the root.
    AppState &state = m_stores->appState();
    connect(&state, &AppState::changed, this, &VeyraApp::applyDisplayChoices);
    applyDisplayChoices();

    const QCoro::Task<QVariant> startPage
        = m_navigator->push(new SplashScreen(*m_stores, m_services));
    startDetached(_loadPrefs(), QStringLiteral("VeyraApp._loadPrefs"));
    const QPointer<VeyraApp> self(this);
    m_services.afterFirstFrame([self] {
        if (self)
            startDetached(self->_initTrayAndShowHint(), QStringLiteral("VeyraApp._initTray"));
    });
}

VeyraApp::~VeyraApp()
{
    // The pages read the stores until they go, so they go first.
    delete m_gate;
    m_stores.reset();
}

void VeyraApp::applyDisplayChoices()
{
    const AppState &state = m_stores->appState();
    const double lineHeight = VeyTheme::lineHeightOf(state.fontSizeLevel());
    const VeyThemeData theme = state.themeMode() == Brightness::Dark
        ? VeyTheme::_buildDarkTheme(state.fontFamily(), lineHeight)
        : VeyTheme::_buildLightTheme(state.fontFamily(), lineHeight);
    // The store's text scale replaces the system's.
    m_fade->apply(theme, state.fontScale());
    const QLocale locale = AppLangExt::locale(state.lang());
    if (locale != this->locale()) {
        QLocale::setDefault(locale);
        setLocale(locale);
    }
}

QCoro::Task<> VeyraApp::_loadPrefs()
{
    const bool dark = m_services.preferences->getBool(kDarkModeKey).value_or(false);
    AppState &state = m_stores->appState();
    state.setThemeMode(dark ? Brightness::Dark : Brightness::Light);
    co_await state.loadFontPrefs();
}

QCoro::Task<> VeyraApp::_initTrayAndShowHint()
{
    const QPointer<VeyraApp> self(this);
    const std::optional<QString> failure = co_await m_services.startTray();
    if (!self)
        co_return;
    PreferenceStore &preferences = *m_services.preferences;
    if (preferences.getBool(kTrayHintShownKey).value_or(false))
        co_return;
    if (NoticeHost *notices = m_messengerKey.currentState()) {
        NoticeOptions options;
        options.duration = kTrayHintDuration;
        notices->showNotice(failure
                ? QStringLiteral("托盘图标创建失败：") + *failure
                : QStringLiteral(
                    "Veyra已最小化到托盘，看不到图标请点任务栏 ^ 展开并把它拖到任务栏"),
            options);
    }
    if (!failure && !preferences.setBool(kTrayHintShownKey, true))
        reportError(QStringLiteral("VeyraApp._initTrayAndShowHint"), preferences.lastError());
}

void appMain(const QStringList &arguments)
{
    try {
        initWindowManager();
    } catch (const std::exception &error) {
        debugLog(
            lcApp(), QStringLiteral("[window] init failed: ") + QString::fromUtf8(error.what()));
    }

    // None of these is awaited: links wait in the deep-link service until the main screen takes
    // them, and a later start hands its link to this one or ends.
    startDetached(DeepLinkService::instance().init(), QStringLiteral("DeepLinkService.init"));
    startDetached(
        WindowsToast::handleActivation(arguments), QStringLiteral("WindowsToast.handleActivation"));
    startDetached([]() -> QCoro::Task<> { co_await WindowsToast::ensureSetup(); }(),
        QStringLiteral("WindowsToast.ensureSetup"));

    engine::Engine *engine = engine::Engine::instance();
    if (!engine || !engine->view())
        return;
    QWidget *view = engine->view();
    view->window()->setWindowTitle(kTitle);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VeyraApp(ShellServices::system(), view));
}

} // namespace veyra
