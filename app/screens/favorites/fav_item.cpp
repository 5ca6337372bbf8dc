/*
 * Reads one favorite from JSON, keeping the timestamp as text and decoding the message through
 * MessageModel.
 */
#include "screens/favorites/fav_item.h"

namespace veyra {

FavItem FavItem::fromJson(const Json &object)
{
    FavItem item;
    const auto at = object.find("favorited_at");
    if (at != object.end() && !at->is_null())
        item.favoritedAt
            = at->is_string() ? json::toQString(*at) : QString::fromUtf8(json::dump(*at));
    const auto message = object.find("message");
    if (message == object.end() || message->is_null())
        item.message = MessageModel::fromJson(Json::object());
    else if (message->is_object())
        item.message = MessageModel::fromJson(*message);
    else
        throw DecodeError(QStringLiteral("message"), QStringLiteral("an object"));
    return item;
}

} // namespace veyra
