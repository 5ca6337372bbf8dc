#pragma once

#include <QtGlobal>

class QByteArray;
class QIODevice;
class QNetworkAccessManager;

namespace veyra {

// The process's one HTTP client, made at first use on the UI thread and kept until the
// application object goes. Connections and TLS sessions are reused across every service.
QNetworkAccessManager &networkAccess();

// What has arrived on the device, up to atMost bytes. A plain read(atMost) sets aside atMost
// bytes before it reads, and the caps on answers are far larger than any one arrival.
QByteArray readArrived(QIODevice &device, qint64 atMost);

} // namespace veyra
