#pragma once

#include "services/api_response.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace veyra {

class ApiService;

// The server calls the chat screen makes to show a chat. The program's realisation is the REST
// client; tests answer them in an order of their choosing.
class ChatApi
{
public:
    virtual ~ChatApi() = default;

    // The newest `limit` messages older than `before` (a creation time), oldest first. A 200
    // answer carries the page as text (`body`) for ApiService::historyPageOf.
    virtual QCoro::Task<ApiResponse> getHistory(
        QString chatId, int limit, std::optional<QString> before)
        = 0;
    virtual QCoro::Task<ApiResponse> getChatInfo(QString chatId) = 0;
    virtual QCoro::Task<ApiResponse> getGroupMembers(QString chatId) = 0;
    virtual QCoro::Task<ApiResponse> muteChat(QString chatId, bool isMuted) = 0;
};

// Through the program's REST client, which outlives every screen.
class RestChatApi final : public ChatApi
{
public:
    explicit RestChatApi(ApiService &api)
        : m_api(api)
    { }

    QCoro::Task<ApiResponse> getHistory(
        QString chatId, int limit, std::optional<QString> before) override;
    QCoro::Task<ApiResponse> getChatInfo(QString chatId) override;
    QCoro::Task<ApiResponse> getGroupMembers(QString chatId) override;
    QCoro::Task<ApiResponse> muteChat(QString chatId, bool isMuted) override;

private:
    ApiService &m_api;
};

} // namespace veyra
