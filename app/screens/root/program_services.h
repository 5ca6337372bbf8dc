#pragma once

#include "screens/root/partner_sign_on.h"
#include "screens/update/update_prompt.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>

namespace veyra {

class ChatBackdropStore;
class Clock;
class Navigator;
class PreferenceStore;

// What the program keeps beside the store for the screens: the page stack, the clock, the
// preferences, the configuration step, the update engine, the chat backgrounds and the partner
// sign-on. A member left unset counts as one that has nothing.
struct ProgramServices
{
    // The root puts in its own.
    Navigator *navigator = nullptr;
    Clock *clock = nullptr;
    PreferenceStore *preferences = nullptr;
    // Loads the configured server host from the preferences; throws when they cannot be read.
    std::function<QCoro::Task<>()> initConfig;
    UpdateServices update;
    ChatBackdropStore *backdrops = nullptr;
    PartnerSignOn partner;
};

// The running program's, without a page stack; the installer download hands its package to
// `openInBrowser`.
ProgramServices programServices(std::function<void(const QUrl &)> openInBrowser);

} // namespace veyra
