#include "veyra_app.h"

#include "desktop/deep_link_service.h"
#include "desktop/profile_lock.h"
#include "desktop/windows_toast.h"
#include "engine/engine.h"
#include "engine/plugins/window_manager_plugin.h"
#include "l10n.h"
#include "providers/app_state.h"
#include "screens/root/already_running_page.h"
#include "screens/root/app_stores.h"
#include "screens/root/device_lock_gate.h"
#include "screens/root/media_image_access.h"
#include "screens/routes.h"
#include "services/media_token_service.h"
#include "theme/theme.h"
#include "theme/theme_cross_fade.h"
#include "utils/app_navigator.h"
#include "utils/clock.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/file_write.h"
#include "utils/heap_release.h"
#include "utils/log_categories.h"
#include "utils/preference_store.h"
#include "widgets/navigator.h"

#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace veyra {

const QString VeyraApp::kTrayHintShownKey = QStringLiteral("tray_first_hint_shown");
const QString VeyraApp::kTitle = QStringLiteral("Veyra Veyra");

namespace {

NoticeOptions errorNoticeOptions()
{
    NoticeOptions options;
    options.duration = VeyraApp::kProblemNoticeDuration;
    options.background = QColor::fromRgb(NoticeHost::kErrorBackground);
    return options;
}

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
          m_services.storeServices, *m_services.program.clock, *m_services.program.preferences))
    , m_fade(new ThemeCrossFade(this))
    , m_navigator(new Navigator)
    , m_gate(new DeviceLockGate(m_navigator, this))
{
    setObjectName(QStringLiteral("veyraApp"));
    // Before the first theme: without it a second theme never reaches the widgets that the style
    // sheet styles, and the text stays in the colours of the first one.
    VeyTheme::prepareApplication();
    // A child of the host's window: the title stays with this widget and never reaches the
    // window, which keeps the host's title.
    setWindowTitle(kTitle);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gate);
    appNavigatorKey().attach(m_navigator);
    m_messengerKey.attach(new NoticeHost(this, *m_services.program.clock));
    // Any write of the program, from any layer, may be the one that finds the disk full.
    FileWrites::onDiskFull([self = QPointer<VeyraApp>(this)] {
        if (NoticeHost *notices = self ? self->m_messengerKey.currentState() : nullptr)
            notices->showNotice(FileWrites::diskFullNotice(), errorNoticeOptions());
    });

    // Pictures come through the program's disk cache and HTTP client; the store adds its token
    // refresh when it is made, just below.
    MediaImageServices::process() = mediaImageAccess();
    // The store exists from the first frame on. The first frame is drawn in the light theme at
    // the default size; the stored choices come after it, so a dark theme fades in.
    AppState &state = m_stores->appState();
    m_fade->apply(VeyTheme::_buildLightTheme(
                      QString(), VeyTheme::lineHeightOf(VeyTheme::kDefaultFontSizeLevel)),
        VeyTheme::textScaleOf(VeyTheme::kDefaultFontSizeLevel));
    connect(
        &state.display(), &DisplayChoices::displayChanged, this, &VeyraApp::applyDisplayChoices);

    // The pages go before the stores (see the destructor), so these pointers outlive them.
    m_store = storeAccess(state);
    m_store.messageCenterUnread
        = [stores = m_stores.get()] { return &stores->messageCenterUnread(); };
    m_server = serverAccess(state);
    m_mediaToken = std::make_unique<MediaTokenService>(&state.auth());
    m_media = programMedia(*m_mediaToken);
    m_services.program.navigator = m_navigator;
    m_context.store = &m_store;
    m_context.server = &m_server;
    m_context.program = &m_services.program;
    m_context.system = &m_services.systemServices;
    m_context.media = &m_media;
    m_gate->attach(m_context);
    pushPage(m_context, Route::Splash);
    startDetached(_loadPrefs(), QStringLiteral("VeyraApp._loadPrefs"));
    const QPointer<VeyraApp> self(this);
    m_services.afterFirstFrame([self] {
        if (!self)
            return;
        self->m_firstFrameDrawn = true;
        self->applyDisplayChoices();
        startDetached(self->_initTrayAndShowHint(), QStringLiteral("VeyraApp._initTray"));
    });
}

VeyraApp::~VeyraApp()
{
    FileWrites::onDiskFull({});
    // The pages read the stores until they go, so they go first.
    delete m_gate;
    m_stores.reset();
}

void VeyraApp::applyDisplayChoices()
{
    if (!m_firstFrameDrawn)
        return;
    const DisplayChoices &display = m_stores->appState().display();
    const double lineHeight = VeyTheme::lineHeightOf(display.fontSizeLevel());
    const VeyThemeData theme = display.themeMode() == Brightness::Dark
        ? VeyTheme::_buildDarkTheme(display.fontFamily(), lineHeight)
        : VeyTheme::_buildLightTheme(display.fontFamily(), lineHeight);
    // The store's text scale replaces the system's.
    m_fade->apply(theme, display.fontScale());
    const QLocale locale = AppLangExt::locale(display.lang());
    if (locale != this->locale()) {
        QLocale::setDefault(locale);
        setLocale(locale);
    }
}

QCoro::Task<> VeyraApp::_loadPrefs()
{
    DisplayChoices &display = m_stores->appState().display();
    display.setThemeMode(display.storedThemeMode());
    display.loadFontPrefs();
    co_return;
}

QCoro::Task<> VeyraApp::_initTrayAndShowHint()
{
    const QPointer<VeyraApp> self(this);
    const std::optional<QString> failure = co_await m_services.startTray();
    if (!self)
        co_return;
    PreferenceStore &preferences = *m_services.program.preferences;
    // A profile that cannot be used is said before anything else: what the user changes now
    // may not be kept.
    if (const std::optional<QString> problem
        = profileProblem(ProfileLock::problem(), preferences.readFailure())) {
        if (NoticeHost *notices = m_messengerKey.currentState())
            notices->showNotice(*problem, errorNoticeOptions());
        co_return;
    }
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

std::optional<QString> VeyraApp::profileProblem(
    const std::optional<ProfileFolderProblem> &folderProblem,
    const std::optional<QString> &readFailure)
{
    if (readFailure)
        return QStringLiteral("无法读取配置文件，设置和草稿将不会保存：") + *readFailure;
    if (!folderProblem)
        return std::nullopt;
    using Cause = ProfileFolderProblem::Cause;
    QString said;
    switch (folderProblem->cause) {
    case Cause::DiskFull:
        said = QStringLiteral("磁盘空间不足，配置文件夹无法写入，设置和草稿将不会保存：");
        break;
    case Cause::NoPermission:
        said = QStringLiteral("没有写入配置文件夹的权限，设置和草稿将不会保存：");
        break;
    case Cause::ReadOnly:
        said = QStringLiteral("配置文件夹所在的磁盘是只读的，设置和草稿将不会保存：");
        break;
    case Cause::NoLocks:
        said = QStringLiteral("配置文件夹所在的文件系统不支持文件锁，请勿同时打开两个 Veyra：");
        break;
    case Cause::Other:
        said = QStringLiteral("无法使用配置文件夹，设置和草稿可能不会保存：");
        break;
    }
    return said + folderProblem->detail;
}

VeyraApp *showRoot(QWidget *view, ShellServices services)
{
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *root = new VeyraApp(std::move(services), view);
    layout->addWidget(root);
    return root;
}

namespace {

void buildRoot()
{
    ShellServices services = ShellServices::system();
    // The setup starts a process of its own; the first frame does not wait for that.
    services.afterFirstFrame([] {
        startDetached([]() -> QCoro::Task<> { co_await WindowsToast::ensureSetup(); }(),
            QStringLiteral("WindowsToast.ensureSetup"));
    });

    engine::Engine *engine = engine::Engine::instance();
    if (!engine || !engine->view())
        return;
    showRoot(engine->view(), std::move(services));
}

// A start that hands its link to the running instance ends before any store or screen exists:
// a store would already talk to the server with the stored token, racing the running instance.
// One that finds the profile in use says at once that it hands over, since an instance that does
// not answer keeps it waiting; it then says that nobody took the hand-off and builds nothing of
// the profile, until the running one takes it or the profile comes free and this start runs
// after all. Without a running instance the decision is taken without waiting, so the first
// frame is not delayed.
QCoro::Task<> startUnlessHandedOver(QStringList arguments)
{
    using Outcome = WindowsToast::ActivationOutcome;
    engine::Engine *engine = engine::Engine::instance();
    const QPointer<QWidget> view = engine ? engine->view() : nullptr;
    QPointer<AlreadyRunningPage> page;
    const auto handingOver = [&] {
        if (view)
            page = showAlreadyRunning(view, WindowsToast::activationUriFromArgs(arguments));
    };
    const auto noAnswer = [&] {
        if (page)
            page->showNoAnswer();
    };
    // Named first: g++ 12 mishandles a task that is a temporary of the awaiting condition.
    QCoro::Task<Outcome> activation
        = WindowsToast::handleActivation(arguments, handingOver, noAnswer);
    const Outcome outcome = co_await std::move(activation);
    if (outcome == Outcome::Run) {
        if (page && view)
            removeAlreadyRunning(view);
        buildRoot();
    }
}

} // namespace

void appMain(const QStringList &arguments)
{
    returnLargeBlocksWhenFreed();
    try {
        initWindowManager();
    } catch (const std::exception &error) {
        debugLog(
            lcApp(), QStringLiteral("[window] init failed: ") + QString::fromUtf8(error.what()));
    }

    startDetached(DeepLinkService::instance().init(), QStringLiteral("DeepLinkService.init"));
    startDetached(startUnlessHandedOver(arguments), QStringLiteral("appMain"));
}

} // namespace veyra
