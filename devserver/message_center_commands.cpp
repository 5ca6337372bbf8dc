#include "devserver/message_center_commands.h"

#include "devserver/chat_state.h"
#include "devserver/state.h"
#include "models/operator_answer.h"

#include <algorithm>

namespace veyra::devserver {

std::optional<DevResponse> operatorCommandRefusal(
    const DevChat &chat, const DevUser &sender, const DevMessage &message)
{
    // The message center reads every conversation a bot posts into, a group holding one too.
    const bool botReads = std::any_of(chat.members.begin(), chat.members.end(),
        [&sender](const DevMember &member) { return member.isBot && member.userId != sender.id; });
    if (!botReads || sender.role == QLatin1String("superadmin"))
        return std::nullopt;
    if (!OperatorAnswer::isAnyIn(message.contentType, message.content.value_or(QString())))
        return std::nullopt;
    return DevResponse::error(403, QStringLiteral("仅运营者可以审批或回复该消息"));
}

} // namespace veyra::devserver
