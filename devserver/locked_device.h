#pragma once

#include "devserver/exchange.h"

#include <QString>

#include <optional>

namespace veyra::devserver {

class DevServer;

// The device the request's bearer token was issued for; empty when the token is tied to none.
QString callerDeviceId(DevServer &server, const DevRequest &request);

// A locked device sees no chat content (history, search, export, offline messages, media) until
// another device of the account unlocks it: the lock holds at the server, not only in the client.
std::optional<DevResponse> refuseLockedDevice(DevServer &server, const DevRequest &request);

} // namespace veyra::devserver
