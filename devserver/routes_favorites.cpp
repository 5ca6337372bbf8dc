#include "devserver/dev_server.h"
#include "devserver/route_support.h"
#include "devserver/routes.h"

#include <algorithm>

namespace veyra::devserver {

namespace {

DevResponse listFavorites(DevServer &server, const DevRequest &request, DevUser &user)
{
    const int limit
        = std::clamp(queryNumber(request, QStringLiteral("limit")).value_or(50), 1, 100);
    const int offset = std::max(0, queryNumber(request, QStringLiteral("offset")).value_or(0));
    DevState &state = server.state();
    Json entries = Json::array();
    int skipped = 0;
    for (const DevFavorite *favorite : state.favorites().of(user.id)) {
        // A message deleted since, or of a chat the user left, is no longer shown.
        const ArchivedMessage *message = state.archive().visibleMessage(favorite->messageId);
        if (!message || !state.archive().isMember(message->chatId, user.id))
            continue;
        if (skipped++ < offset)
            continue;
        if (int(entries.size()) >= limit)
            break;
        entries.push_back(Json {
            { "favorite_id", favorite->id.toStdString() },
            { "favorited_at", favorite->favoritedAt.toStdString() },
            { "message", ChatArchive::messageJson(*message, state) },
        });
    }
    return DevResponse::json(entries);
}

DevResponse addFavorite(DevServer &server, const DevRequest &request, DevUser &user)
{
    const std::optional<Json> body = request.jsonObject();
    const std::optional<QString> messageId = body ? bodyText(*body, "message_id") : std::nullopt;
    if (!messageId || messageId->isEmpty())
        return malformedBody();
    DevState &state = server.state();
    const ArchivedMessage *message = state.archive().visibleMessage(*messageId);
    if (!message)
        return DevResponse::error(404, QStringLiteral("消息不存在"));
    if (!state.archive().isMember(message->chatId, user.id))
        return DevResponse::error(403, QStringLiteral("无权收藏该消息"));
    const DevFavorite &favorite = state.favorites().add(user.id, *messageId, isoTime(server.now()));
    return DevResponse::json(Json { { "favorite_id", favorite.id.toStdString() },
        { "favorited_at", favorite.favoritedAt.toStdString() } });
}

DevResponse removeFavorite(DevServer &server, const DevRequest &request, DevUser &user)
{
    const QString messageId = request.args.value(0);
    if (!server.state().favorites().remove(user.id, messageId))
        return DevResponse::error(404, QStringLiteral("收藏不存在"));
    return DevResponse::json(Json { { "message_id", messageId.toStdString() } });
}

} // namespace

void addFavoriteRoutes(DevServer &server)
{
    server.authedRoute("GET", QStringLiteral("/veyra/api/chat/favorites"),
        [&server](const DevRequest &r, DevUser &u) { return listFavorites(server, r, u); });
    server.authedRoute("POST", QStringLiteral("/veyra/api/chat/favorite"),
        [&server](const DevRequest &r, DevUser &u) { return addFavorite(server, r, u); });
    server.authedRoute("DELETE", QStringLiteral("/veyra/api/chat/favorite/<arg>"),
        [&server](const DevRequest &r, DevUser &u) { return removeFavorite(server, r, u); });
}

} // namespace veyra::devserver
