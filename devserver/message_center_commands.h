#pragma once

#include "devserver/exchange.h"

#include <optional>

namespace veyra::devserver {

struct DevChat;
struct DevMessage;
struct DevUser;

// The bots behind the message center act on "通过 <no>", "驳回 <no> <reason>" and
// "回 <code> <text>" in their conversations, so only operators may post those there. Answers
// the refusal of a text from anyone else; nothing for every other message.
std::optional<DevResponse> operatorCommandRefusal(
    const DevChat &chat, const DevUser &sender, const DevMessage &message);

} // namespace veyra::devserver
