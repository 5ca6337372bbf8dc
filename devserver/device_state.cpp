/*
 * Keeps a user's device unlock requests and turns seeded devices, devices and unlock requests into
 * their JSON form. UnlockRequestBook holds the requests: ask() creates or refreshes a device's
 * open request, openFor() lists the open ones and closeFor() resolves them. loadSeedDevices()
 * fills DevState's device list from the seed and numbers each device's registration.
 */
#include "devserver/device_state.h"

#include "devserver/json_fields.h"
#include "devserver/seed_reading.h"
#include "devserver/state.h"

#include <algorithm>

namespace veyra::devserver {

namespace {

// Device fields the seed or the client may leave out are kept empty and answered as null.
Json textOrNull(const QString &text)
{
    return text.isEmpty() ? Json() : Json(text.toStdString());
}

} // namespace

// Linear search by id; answers a pointer to the stored entry, or null when no request has that id.
DevUnlockRequest *UnlockRequestBook::byId(const QString &id)
{
    for (DevUnlockRequest &request : m_requests) {
        if (request.id == id)
            return &request;
    }
    return nullptr;
}

// A device that asks again while its request is still open reuses that entry, keeping its id and
// place, with the new note and time.
DevUnlockRequest &UnlockRequestBook::ask(const QString &userId, const QString &deviceId,
    const std::optional<QString> &note, const QString &now)
{
    for (DevUnlockRequest &request : m_requests) {
        if (request.deviceId == deviceId && !request.resolved) {
            request.note = note;
            request.createdAt = now;
            return request;
        }
    }
    // Before a new request is made, the user's resolved requests are dropped; other users'
    // requests and this user's open ones stay.
    std::erase_if(m_requests, [&userId](const DevUnlockRequest &request) {
        return request.userId == userId && request.resolved;
    });
    DevUnlockRequest request;
    // The id starts empty, so at least one id is drawn; taken ids are skipped, e.g. with m_nextId
    // at 3 and "ur3" in use, the request becomes "ur4".
    while (request.id.isEmpty() || byId(request.id))
        request.id = QStringLiteral("ur%1").arg(m_nextId++);
    request.userId = userId;
    request.deviceId = deviceId;
    request.note = note;
    request.createdAt = now;
    m_requests.push_back(std::move(request));
    return m_requests.back();
}

QList<const DevUnlockRequest *> UnlockRequestBook::openFor(
    const QString &userId, const QString &exceptDeviceId) const
{
    QList<const DevUnlockRequest *> open;
    // Walking backwards lists the most recently added requests first; a refreshed request keeps
    // its older place. An empty exceptDeviceId excludes no device.
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it) {
        if (it->userId == userId && !it->resolved
            && (exceptDeviceId.isEmpty() || it->deviceId != exceptDeviceId))
            open.append(&*it);
    }
    return open;
}

// Every request of the device is marked resolved, not removed; the user's next new request drops
// them.
void UnlockRequestBook::closeFor(const QString &deviceId)
{
    for (DevUnlockRequest &request : m_requests) {
        if (request.deviceId == deviceId)
            request.resolved = true;
    }
}

void DevState::loadSeedDevices(const Json &seed)
{
    constexpr const char *kList = "devices";
    // Each seed entry must name a known user and an unused device id, or loading stops with
    // std::runtime_error.
    for (const Json &entry : seed::list(seed, kList)) {
        DevDevice device;
        device.id = seed::text(entry, kList, "id", true);
        device.userId = seed::text(entry, kList, "user_id", true);
        if (!userById(device.userId))
            throw std::runtime_error("seed device of an unknown user: " + device.id.toStdString());
        if (deviceById(device.id))
            throw std::runtime_error("seed device id used twice: " + device.id.toStdString());
        device.installId = seed::text(entry, kList, "install_id", true);
        device.deviceType = seed::text(entry, kList, "device_type", true);
        device.deviceName = seed::text(entry, kList, "device_name", false);
        device.platform = seed::text(entry, kList, "platform", false);
        device.appVersion = seed::text(entry, kList, "app_version", false);
        device.lastActiveAt = seed::text(entry, kList, "last_active_at", false);
        device.isMuted = seed::flag(entry, kList, "is_muted", false);
        device.isLocked = seed::flag(entry, kList, "is_locked", false);
        device.lockReason = seed::optionalText(entry, kList, "lock_reason");
        // Registrations count up in seed order, e.g. starting from 0, three devices get 1, 2 and
        // 3.
        device.registration = ++m_lastRegistration;
        m_devices.push_back(std::move(device));
    }
    // Seeded locks count as made after every seeded device was known.
    for (DevDevice &device : m_devices) {
        // Each locked seed device gets the last registration number, e.g. 3 after the three
        // devices above.
        if (device.isLocked)
            device.lockedAfter = m_lastRegistration;
    }
}

Json deviceJson(const DevDevice &device, bool isCurrent, bool isOnline)
{
    // An empty type is answered "unknown"; the name goes out as an empty string, not null, under
    // both name keys.
    return Json {
        { "id", device.id.toStdString() },
        { "device_type",
            device.deviceType.isEmpty() ? "unknown" : device.deviceType.toStdString() },
        { "device_name", device.deviceName.toStdString() },
        { "display_name", device.deviceName.toStdString() },
        { "platform", textOrNull(device.platform) },
        { "app_version", textOrNull(device.appVersion) },
        { "last_active_at", textOrNull(device.lastActiveAt) },
        { "is_online", isOnline },
        { "is_current", isCurrent },
        { "is_muted", device.isMuted },
        { "is_locked", device.isLocked },
        { "lock_reason", textJson(device.lockReason) },
    };
}

Json unlockRequestJson(const DevUnlockRequest &request, const DevDevice *device)
{
    // The device may be null, for example once it no longer exists; the request then carries an
    // empty name and type "unknown".
    return Json {
        { "id", request.id.toStdString() },
        { "device_id", request.deviceId.toStdString() },
        { "device_name", device ? device->deviceName.toStdString() : std::string() },
        { "device_type", device ? device->deviceType.toStdString() : std::string("unknown") },
        { "note", textJson(request.note) },
        { "reject_reason", textJson(request.rejectReason) },
        { "created_at", textOrNull(request.createdAt) },
    };
}

} // namespace veyra::devserver
