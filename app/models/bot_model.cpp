/*
 * Converts a bot record between the server's JSON object and BotModel, and shortens the token for
 * lists. fromJson reads the same snake_case keys that toJson writes.
 */
#include "models/bot_model.h"

#include "utils/text_cut.h"

namespace veyra {

namespace {

// With this limit, a 20-unit token keeps its first 8 units and then gets the ellipsis.
constexpr qsizetype kPreviewUnits = 8;

} // namespace

BotModel BotModel::fromJson(const Json &object)
{
    json::requireObject(object, "BotModel");
    BotModel b;
    b.id = json::readString(object, "id");
    b.name = json::readString(object, "name");
    b.botToken = json::readString(object, "bot_token");
    // The fallback true matches the field's default, so a record without is_active stays active.
    b.isActive = json::readBool(object, "is_active", true);
    // A missing or null list becomes empty instead of failing the record.
    b.allowedChatIds = json::optStringList(object, "allowed_chat_ids").value_or(QStringList());
    b.createdAt = json::optString(object, "created_at");
    return b;
}

Json BotModel::toJson() const
{
    Json object = Json::object();
    object["id"] = json::fromQString(id);
    object["name"] = json::fromQString(name);
    object["bot_token"] = json::fromQString(botToken);
    object["is_active"] = isActive;
    object["allowed_chat_ids"] = json::fromStringList(allowedChatIds);
    // A missing creation time is written as JSON null, so the key is always present in the output.
    object["created_at"] = createdAt ? json::fromQString(*createdAt) : Json();
    return object;
}

QString BotModel::tokenPreview() const
{
    return cutPreview(botToken, kPreviewUnits, QStringLiteral("..."));
}

} // namespace veyra
