#pragma once

#include "devserver/exchange.h"

#include <QString>

#include <optional>

namespace veyra::devserver {

class DevServer;
struct DevDevice;

// The device the request's bearer token was issued for; empty when the token is tied to none.
QString callerDeviceId(DevServer &server, const DevRequest &request);

// A locked device reaches only what it needs to be freed: its own account and device status, its
// own unlock request and its own sign-out (the push channel is opened elsewhere). Everything else
// is refused with the lock's reason until another device of the account unlocks it: the lock
// holds at the server, not only in the client. Runs for every authenticated call.
std::optional<DevResponse> refuseLockedDevice(
    DevServer &server, const DevRequest &request, const QString &deviceId);

// Why a locked device is refused, with the lock's reason when it has one.
QString lockRefusalText(const DevDevice &device);

// Whether a pushed frame of this type reaches a locked device: what locks, frees, mutes or signs
// out a device, and the account's device list. Chats, contacts and moments wait for the unlock,
// after which the client fetches what it missed.
bool reachesLockedDevice(const QString &type);

} // namespace veyra::devserver
