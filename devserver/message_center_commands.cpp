#include "devserver/message_center_commands.h"

#include "devserver/chat_state.h"
#include "devserver/state.h"
#include "models/operator_answer.h"

namespace veyra::devserver {

std::optional<DevResponse> operatorCommandRefusal(
    const DevChat &chat, const DevUser &sender, const DevMessage &message)
{
    const DevMember *peer = chat.peerOf(sender.id);
    if (!peer || !peer->isBot || message.contentType != QLatin1String("text")
        || sender.role == QLatin1String("superadmin"))
        return std::nullopt;
    if (!OperatorAnswer::isAnyIn(message.content.value_or(QString())))
        return std::nullopt;
    return DevResponse::error(403, QStringLiteral("仅运营者可以审批或回复该消息"));
}

} // namespace veyra::devserver
