#pragma once

#include <QNetworkReply>
#include <QtGlobal>

#include <memory>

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

// A reply owned by the code that awaits it: deleted later, since its signals may still be on
// their way when the owner lets go.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using OwnedReply = std::unique_ptr<QNetworkReply, ReplyDeleter>;

} // namespace veyra
