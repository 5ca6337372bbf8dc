/*
 * Defines the logging categories the header declares, one per area of the program, each named
 * under "veyra." and enabled from info upward.
 */
#include "utils/log_categories.h"

namespace veyra {

// The third argument sets the lowest level enabled by default, so debug messages stay off unless
// logging rules turn them on.
Q_LOGGING_CATEGORY(lcApp, "veyra.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPrefs, "veyra.prefs", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNet, "veyra.net", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWs, "veyra.ws", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMedia, "veyra.media", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNative, "veyra.native", QtInfoMsg)
Q_LOGGING_CATEGORY(lcToast, "veyra.toast", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLinks, "veyra.links", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTray, "veyra.tray", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "veyra.update", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "veyra.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLook, "veyra.look", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "veyra.ui", QtInfoMsg)

} // namespace veyra
