#pragma once

#include "devserver/exchange.h"

#include <optional>

namespace veyra::devserver {

struct DevChat;
struct DevMessage;
struct DevUser;

// The bots behind the message center act on "通过 <no>", "驳回 <no> <reason>" and
// "回 <code> <text>" in their conversations, and the message center counts any such text as the
// item's answer wherever it stands in the message, so only operators may post one there, sent or
// forwarded. Answers the refusal of such a message from anyone else; nothing for every other one.
std::optional<DevResponse> operatorCommandRefusal(
    const DevChat &chat, const DevUser &sender, const DevMessage &message);

} // namespace veyra::devserver
