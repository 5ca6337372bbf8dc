#pragma once

#include "screens/settings/settings_services.h"
#include "screens/update/update_prompt.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace veyra {

class ApiService;
class AppState;
class AuthService;
class Clock;
class MessageCenterUnread;
class Navigator;
class PreferenceStore;
class WebSocketService;

// What a screen may use, handed to it when it is built. A screen reaches every service through
// this, never through a store, and reads only the stores named here. Everything it points to
// outlives every page.
struct ScreenContext
{
    ApiService *api = nullptr;
    // The stored sign-in: token, and whether one is kept.
    AuthService *auth = nullptr;
    AppState *appState = nullptr;
    // Made and bound to the store on first use.
    std::function<MessageCenterUnread *()> messageCenterUnread;
    // The push channel; screens listen to its events with themselves as the receiver.
    std::function<WebSocketService *()> pushEvents;
    Navigator *navigator = nullptr;
    Clock *clock = nullptr;
    PreferenceStore *preferences = nullptr;
    // Loads the configured server host from the preferences; throws when they cannot be read.
    std::function<QCoro::Task<>()> initConfig;
    UpdateServices update;
    // The notification sound, tray, chat backgrounds, picture picker and version of the settings.
    SettingsServices settings;
};

} // namespace veyra
