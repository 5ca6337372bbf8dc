#pragma once

#include "providers/app_state_services.h"

#include <QObject>

#include <functional>
#include <memory>

namespace veyra {

class AppState;
class Clock;
class MessageCenterUnread;
class PreferenceStore;

// The two shared observable stores of the screen tree, each created at its first lookup and
// disposed with the tree. The root holds them and hands the screens what they read of them
// through the screen context. Both run on the screens' clock.
class AppStores : public QObject
{
    Q_OBJECT

public:
    AppStores(std::function<AppStateServices()> storeServices, Clock &clock,
        PreferenceStore &preferences, QObject *parent = nullptr);
    ~AppStores() override;

    AppState &appState();
    // Bound to appState()'s account and conversations when created.
    MessageCenterUnread &messageCenterUnread();

private:
    std::function<AppStateServices()> m_storeServices;
    Clock &m_clock;
    PreferenceStore &m_preferences;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<MessageCenterUnread> m_unread;
};

} // namespace veyra
