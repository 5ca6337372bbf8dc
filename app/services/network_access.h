#pragma once

class QNetworkAccessManager;

namespace veyra {

// The process's one HTTP client, made at first use on the UI thread and kept until the
// application object goes. Connections and TLS sessions are reused across every service.
QNetworkAccessManager &networkAccess();

} // namespace veyra
