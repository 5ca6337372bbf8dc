#include "screens/root/app_stores.h"

#include "providers/app_state.h"
#include "providers/message_center_unread.h"
#include "widgets/media_image_services.h"

#include <QPointer>

namespace veyra {

namespace {

QCoro::Task<> refreshMediaToken(QPointer<AppState> state)
{
    if (state)
        co_await state->api().refreshAuthToken();
}

QCoro::Task<> startStore(QPointer<AppState> state)
{
    if (state)
        co_await state->initialize();
}

QCoro::Task<std::optional<QString>> signIn(
    QPointer<AppState> state, QString loginId, QString password, bool rememberMe)
{
    if (!state)
        co_return std::nullopt;
    co_return co_await state->login(std::move(loginId), std::move(password), rememberMe);
}

QCoro::Task<std::optional<QString>> registerWith(
    QPointer<AppState> state, QString loginId, QString password, std::optional<QString> nickname)
{
    if (!state)
        co_return std::nullopt;
    co_return co_await state->registerAccount(
        std::move(loginId), std::move(password), std::move(nickname));
}

QCoro::Task<> signOut(QPointer<AppState> state)
{
    if (state)
        co_await state->logout();
}

QCoro::Task<> acknowledgeSignOut(QPointer<AppState> state)
{
    if (state)
        co_await state->acknowledgeRevocation();
}

} // namespace

AppStores::AppStores(std::function<AppStateServices()> storeServices, Clock &clock,
    PreferenceStore &preferences, QObject *parent)
    : QObject(parent)
    , m_storeServices(std::move(storeServices))
    , m_clock(clock)
    , m_preferences(preferences)
{ }

AppStores::~AppStores()
{
    if (m_unread)
        m_unread->dispose();
    if (m_appState)
        m_appState->dispose();
}

AppState &AppStores::appState()
{
    if (!m_appState) {
        // The store and the screens keep one time: a time the store stamps (the last heartbeat)
        // is measured by a page against the same clock.
        AppStateServices services = m_storeServices();
        services.clock = &m_clock;
        m_appState = std::make_unique<AppState>(std::move(services));
        // A picture the server refused with 401 or 403 asks this store's client for a new token.
        MediaImageServices::process().refreshToken
            = [state = QPointer<AppState>(m_appState.get())] { return refreshMediaToken(state); };
    }
    return *m_appState;
}

MessageCenterUnread &AppStores::messageCenterUnread()
{
    if (!m_unread) {
        AppState &state = appState();
        m_unread = std::make_unique<MessageCenterUnread>(m_clock, m_preferences);
        m_unread->bind({ &state.account(), &state.conversations(), &state.api() });
    }
    return *m_unread;
}

void putStoreInContext(ScreenContext &context, AppState &state)
{
    context.api = &state.api();
    context.auth = &state.auth();
    context.account = &state.account();
    context.conversations = &state.conversations();
    context.devices = &state.devices();
    context.display = &state.display();
    context.events = &state.events();
    context.lifecycle = &state.lifecycle();
    context.outbox = [store = &state] { return &store->outbox(); };
    context.pushEvents = [store = &state] { return &store->ws(); };
    SessionCommands &commands = context.session;
    const QPointer<AppState> store(&state);
    commands.start = [store] { return startStore(store); };
    commands.login = [store](QString loginId, QString password, bool rememberMe) {
        return signIn(store, std::move(loginId), std::move(password), rememberMe);
    };
    commands.registerAccount = [store](QString loginId, QString password,
                                   std::optional<QString> nickname) {
        return registerWith(store, std::move(loginId), std::move(password), std::move(nickname));
    };
    commands.logout = [store] { return signOut(store); };
    commands.acknowledgeRevocation = [store] { return acknowledgeSignOut(store); };
    commands.notificationsShown = [store] { return store ? store->notificationsShown() : 0; };
}

} // namespace veyra
