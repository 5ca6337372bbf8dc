#pragma once

#include "devserver/exchange.h"

#include <QString>

#include <optional>

namespace veyra::devserver {

class DevServer;

// The device the request's bearer token was issued for; empty when the token is tied to none.
QString callerDeviceId(DevServer &server, const DevRequest &request);

// A locked device reaches only what it needs to be freed: its own account and device status, its
// own unlock request and its own sign-out (the push channel is opened elsewhere). Everything else
// is refused with the lock's reason until another device of the account unlocks it: the lock
// holds at the server, not only in the client. Runs for every authenticated call.
std::optional<DevResponse> refuseLockedDevice(
    DevServer &server, const DevRequest &request, const QString &deviceId);

} // namespace veyra::devserver
