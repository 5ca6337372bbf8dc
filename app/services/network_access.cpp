/*
 * Gives every service one shared QNetworkAccessManager and reads only the bytes that have arrived.
 */
#include "services/network_access.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QPointer>

#include <algorithm>

namespace veyra {

QNetworkAccessManager &networkAccess()
{
    // The manager is parented to the application object. The QPointer notices when that object has
    // deleted it, and a new one is made.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QByteArray readArrived(QIODevice &device, qint64 atMost)
{
    // For example, 5000 bytes arrived with atMost 4096 reads 4096; a negative atMost reads
    // nothing.
    return device.read(std::clamp<qint64>(device.bytesAvailable(), 0, std::max<qint64>(atMost, 0)));
}

} // namespace veyra
