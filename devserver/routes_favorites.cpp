/*
 * Serves the signed-in user's favorite messages: a paged list, adding a favorite for a message
 * named in the request body, and removing one by message id. A favorite is shown only while
 * messageAccess still grants the user its message, and the per-account cap applies only to
 * messages not already kept.
 */
#include "devserver/chat_views.h"
#include "devserver/route_support.h"
#include "devserver/routes.h"

#include <algorithm>

namespace veyra::devserver {

namespace {

DevResponse listFavorites(DevServer &server, const DevRequest &request, DevUser &user)
{
    // The page size defaults to 50 when the request gives none.
    const int limit = pageLimit(request, 50);
    const int offset = pageOffset(request);
    DevState &state = server.state();
    Json entries = Json::array();
    int skipped = 0;
    for (const DevFavorite *favorite : state.favorites().of(user.id)) {
        // A message deleted since, cleared from the user's view, or of a chat the user left, is
        // no longer shown.
        const MessageAccess access = messageAccess(state, favorite->messageId, user.id);
        if (access.refusal)
            continue;
        // The offset counts only favorites that are still visible. For example, offset 2 skips the
        // first two that pass the access check, and hidden favorites do not use up the offset.
        if (skipped++ < offset)
            continue;
        // The loop stops at the first visible favorite beyond a full page.
        if (int(entries.size()) >= limit)
            break;
        entries.push_back(Json {
            { "favorite_id", favorite->id.toStdString() },
            { "favorited_at", favorite->favoritedAt.toStdString() },
            { "message", messageJson(state, *access.chat, *access.message, user.id) },
        });
    }
    return DevResponse::json(entries);
}

DevResponse addFavorite(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevState &state = server.state();
    const MessageAccess access = bodyMessageAccess(state, request, user.id);
    if (access.refusal)
        return *access.refusal;
    const QList<const DevFavorite *> kept = state.favorites().of(user.id);
    const bool already
        = std::any_of(kept.begin(), kept.end(), [&access](const DevFavorite *favorite) {
              return favorite->messageId == access.message->id;
          });
    // A message that is already kept bypasses the cap, so favoriting it again is never refused for
    // being over the limit.
    if (!already && kept.size() >= kMaxFavoritesPerAccount)
        return DevResponse::error(
            409, QStringLiteral("收藏已达%1条，请先取消不用的收藏").arg(kMaxFavoritesPerAccount));
    const DevFavorite &favorite
        = state.favorites().add(user.id, access.message->id, timeText(server.now()));
    return DevResponse::json(Json { { "favorite_id", favorite.id.toStdString() },
        { "favorited_at", favorite.favoritedAt.toStdString() } });
}

DevResponse removeFavorite(DevServer &server, const DevRequest &request, DevUser &user)
{
    const QString messageId = request.args.value(0);
    // The path argument is a message id, not a favorite id; a message without a favorite of this
    // user gives 404.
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
