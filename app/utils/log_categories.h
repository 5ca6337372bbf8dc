#pragma once

#include <QLoggingCategory>

// One category per area, info and above shown by default. An area is switched on or off on its
// own with the usual rules, e.g. QT_LOGGING_RULES="veyra.ws.info=false".
namespace veyra {

Q_DECLARE_LOGGING_CATEGORY(lcApp) // veyra.app: error reports, start-up
Q_DECLARE_LOGGING_CATEGORY(lcPrefs) // veyra.prefs: the preference file
Q_DECLARE_LOGGING_CATEGORY(lcNet) // veyra.net: REST calls, partner grants
Q_DECLARE_LOGGING_CATEGORY(lcWs) // veyra.ws: the push channel
Q_DECLARE_LOGGING_CATEGORY(lcMedia) // veyra.media: preparation, uploads, outbox, disk cache
Q_DECLARE_LOGGING_CATEGORY(lcNative) // veyra.native: Win32 calls and their stand-ins
Q_DECLARE_LOGGING_CATEGORY(lcToast) // veyra.toast: toasts and the notification service
Q_DECLARE_LOGGING_CATEGORY(lcLinks) // veyra.links: activation links and the hand-off
Q_DECLARE_LOGGING_CATEGORY(lcTray) // veyra.tray: tray icon and window close
Q_DECLARE_LOGGING_CATEGORY(lcUpdate) // veyra.update: update check and installer download
Q_DECLARE_LOGGING_CATEGORY(lcStore) // veyra.store: the application stores
Q_DECLARE_LOGGING_CATEGORY(lcLook) // veyra.look: theme, fonts and chat backdrops
Q_DECLARE_LOGGING_CATEGORY(lcUi) // veyra.ui: screens and the widget kit

} // namespace veyra
