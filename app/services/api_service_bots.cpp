/*
 * Wraps the bot-management endpoints: listing, creation, token reset, allowlist update, toggle and
 * delete. Bot ids go either in a JSON body or into the path through pathSegment.
 */
#include "services/api_service.h"

namespace veyra {

QCoro::Task<ApiResponse> ApiService::listBots()
{
    // Listing caps entries at kMaxBots and uses AnswerRule::NoErrorText, while the three
    // body-carrying writes copy the kWithoutErrorText preset instead.
    CallOptions options { .answer = AnswerRule::NoErrorText, .maxEntries = kMaxBots };
    co_return co_await get(QStringLiteral("/api/bot/list"), Query(), options);
}

QCoro::Task<ApiResponse> ApiService::createBot(std::optional<QString> name)
{
    // name is always sent, as JSON null when not given.
    Json body { { "name", name ? Json(name->toStdString()) : Json() } };
    CallOptions options = kWithoutErrorText;
    co_return co_await post(QStringLiteral("/api/bot/create"), std::move(body), options);
}

QCoro::Task<ApiResponse> ApiService::resetBotToken(QString botId)
{
    Json body { { "bot_id", botId.toStdString() } };
    CallOptions options = kWithoutErrorText;
    co_return co_await post(QStringLiteral("/api/bot/reset-token"), std::move(body), options);
}

QCoro::Task<ApiResponse> ApiService::updateBotAllowlist(QString botId, QStringList allowedChatIds)
{
    Json body {
        { "bot_id", botId.toStdString() },
        { "allowed_chat_ids", json::fromStringList(allowedChatIds) },
    };
    CallOptions options = kWithoutErrorText;
    co_return co_await post(QStringLiteral("/api/bot/allowlist"), std::move(body), options);
}

QCoro::Task<ApiResponse> ApiService::toggleBot(QString botId)
{
    const QString path
        = QStringLiteral("/api/bot/") + pathSegment(botId) + QStringLiteral("/toggle");
    // Toggle and delete carry the id only in the path, so toggle posts with no body.
    co_return co_await post(path);
}

QCoro::Task<ApiResponse> ApiService::deleteBot(QString botId)
{
    const QString path = QStringLiteral("/api/bot/") + pathSegment(botId);
    co_return co_await del(path);
}

} // namespace veyra
