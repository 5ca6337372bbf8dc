#pragma once

#include "devserver/exchange.h"

#include <QList>
#include <QString>

#include <deque>
#include <optional>

namespace veyra::devserver {

struct DevDevice;

// A locked device's request to be unlocked by another device of its account. A device has at
// most one open request; asking again replaces its note.
struct DevUnlockRequest
{
    QString id;
    QString userId;
    QString deviceId;
    std::optional<QString> note;
    QString createdAt;
    bool resolved = false;
    std::optional<QString> rejectReason;
};

class UnlockRequestBook
{
public:
    DevUnlockRequest *byId(const QString &id);
    // The open request of the device, created or given the new note. A new one drops the
    // account's requests that were resolved: the book holds at most one per device.
    DevUnlockRequest &ask(const QString &userId, const QString &deviceId,
        const std::optional<QString> &note, const QString &now);
    // Open requests of the account, newest first, leaving out those of `exceptDeviceId`.
    QList<const DevUnlockRequest *> openFor(
        const QString &userId, const QString &exceptDeviceId = {}) const;
    // Closes the open request of a device that was unlocked or signed out by other means.
    void closeFor(const QString &deviceId);

private:
    std::deque<DevUnlockRequest> m_requests;
    int m_nextId = 1;
};

// The device as the client's device record reads it.
Json deviceJson(const DevDevice &device, bool isCurrent, bool isOnline);
// The request as the client's unlock-request record reads it.
Json unlockRequestJson(const DevUnlockRequest &request, const DevDevice *device);

} // namespace veyra::devserver
