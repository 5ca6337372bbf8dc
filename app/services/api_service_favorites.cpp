/*
 * Lists, adds and removes favorite messages. Listing asks only for the first page (offset 0, limit
 * 50) and caps the answer at the same 50.
 */
#include "services/api_service.h"

namespace veyra {

QCoro::Task<ApiResponse> ApiService::listFavorites()
{
    constexpr int kPage = 50;
    Query query {
        { QStringLiteral("limit"), QString::number(kPage) },
        { QStringLiteral("offset"), QStringLiteral("0") },
    };
    co_return co_await get(
        QStringLiteral("/api/chat/favorites"), std::move(query), { .maxEntries = kPage });
}

QCoro::Task<ApiResponse> ApiService::addFavorite(QString messageId)
{
    Json body { { "message_id", messageId.toStdString() } };
    co_return co_await post(QStringLiteral("/api/chat/favorite"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::removeFavorite(QString messageId)
{
    // Removal names the message in the path, while adding sends it in a JSON body.
    const QString path = QStringLiteral("/api/chat/favorite/") + pathSegment(messageId);
    co_return co_await del(path);
}

} // namespace veyra
