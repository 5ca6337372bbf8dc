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
        m_unread->bind({ &state.account(), &state.conversations(), &state.api(), &state.events() });
    }
    return *m_unread;
}

} // namespace veyra
