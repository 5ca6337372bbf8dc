/*
 * Passes each ChatApi call straight through to the shared REST client, moving its arguments along.
 */
#include "screens/chat/open/chat_api.h"

#include "services/api_service.h"

namespace veyra {

QCoro::Task<ApiResponse> RestChatApi::getHistory(
    QString chatId, int limit, std::optional<QString> before)
{
    // Uses the text variant so a successful answer keeps the page as raw text in its body.
    return m_api.getHistoryText(std::move(chatId), limit, std::move(before));
}

QCoro::Task<ApiResponse> RestChatApi::getChatInfo(QString chatId)
{
    return m_api.getChatInfo(std::move(chatId));
}

QCoro::Task<ApiResponse> RestChatApi::getGroupMembers(QString chatId)
{
    return m_api.getGroupMembers(std::move(chatId));
}

QCoro::Task<ApiResponse> RestChatApi::muteChat(QString chatId, bool isMuted)
{
    return m_api.muteChat(std::move(chatId), isMuted);
}

} // namespace veyra
