#include "devserver/message_center_commands.h"

#include "devserver/chat_state.h"
#include "devserver/state.h"

#include <QRegularExpression>

namespace veyra::devserver {

std::optional<DevResponse> operatorCommandRefusal(
    const DevChat &chat, const DevUser &sender, const DevMessage &message)
{
    static const QRegularExpression command(QStringLiteral("^\\s*(通过|驳回|回)\\s"));
    const DevMember *peer = chat.peerOf(sender.id);
    if (!peer || !peer->isBot || message.contentType != QLatin1String("text")
        || sender.role == QLatin1String("superadmin"))
        return std::nullopt;
    if (!command.match(message.content.value_or(QString())).hasMatch())
        return std::nullopt;
    return DevResponse::error(403, QStringLiteral("仅运营者可以审批或回复该消息"));
}

} // namespace veyra::devserver
