#pragma once

#include <QUrl>

namespace veyra {

// Hands a web address to the system's browser through the engine's URL launcher. Only http and
// https addresses leave the program: any other scheme (files, scripts, registered protocol
// handlers) could start something on the machine. False when the address was not handed over:
// another scheme, no launcher registered, or the system found nothing to open it with.
bool openExternalLink(const QUrl &url);

} // namespace veyra
