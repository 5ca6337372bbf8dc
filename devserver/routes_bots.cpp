/*
 * Lets a signed-in user list, create, re-token, restrict, toggle and delete their own bots under
 * /veyra/api/bot/. Handlers that act on one bot go through ownBot. ownBot answers either the bot
 * pointer or a 404 or 403 refusal in a std::variant, so each caller unpacks the refusal first. The
 * bots live in the BotBook of the server's shared DevState, and changes are made on it in place.
 */
#include "devserver/dev_server.h"
#include "devserver/route_support.h"
#include "devserver/routes.h"

#include <QSet>

#include <variant>

namespace veyra::devserver {

namespace {

// The caller's own bot, or the refusal.
std::variant<DevBot *, DevResponse> ownBot(
    DevServer &server, const DevUser &user, const std::optional<QString> &id)
{
    // A missing id is treated like an unknown bot, so both end in 404. Ownership is checked only
    // once the bot exists, so another user's bot answers 403, not 404.
    DevBot *bot = id ? server.state().bots().byId(*id) : nullptr;
    if (!bot)
        return DevResponse::error(404, QStringLiteral("机器人不存在"));
    if (bot->ownerId != user.id)
        return DevResponse::error(403, QStringLiteral("无权操作该机器人"));
    return bot;
}

DevResponse listBots(DevServer &server, DevUser &user)
{
    Json bots = Json::array();
    // Only the caller's bots are listed, each in the shape its own toJson gives.
    for (const DevBot *bot : server.state().bots().ownedBy(user.id))
        bots.push_back(bot->toJson());
    return DevResponse::json(bots);
}

DevResponse createBot(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    const auto nameMember = body.find("name");
    // name may be absent or null, but any other non-string value is refused as a malformed body.
    if (nameMember != body.end() && !nameMember->is_null() && !nameMember->is_string())
        return malformedBody();
    QString name = textOf(body, "name").trimmed();
    // The 32 bound counts QString units of the trimmed name.
    if (name.size() > 32)
        return DevResponse::error(422, QStringLiteral("名称最多32个字符"));
    BotBook &bots = server.state().bots();
    // The per-owner cap is checked before a default name is made, so nothing is created once the
    // owner holds kMaxBotsPerOwner bots.
    if (bots.ownedBy(user.id).size() >= kMaxBotsPerOwner)
        return DevResponse::error(
            409, QStringLiteral("机器人已达%1个，请先删除不用的机器人").arg(kMaxBotsPerOwner));
    if (name.isEmpty())
        name = QStringLiteral("机器人 %1").arg(bots.ownedBy(user.id).size() + 1);
    const DevBot &bot = bots.create(user.id, name, timeText(server.now()));
    return DevResponse::json(Json { { "id", bot.id.toStdString() },
        { "name", bot.name.toStdString() }, { "bot_token", bot.token.toStdString() } });
}

DevResponse resetToken(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    auto found = ownBot(server, user, textField(body, "bot_id").given());
    if (auto *refusal = std::get_if<DevResponse>(&found))
        return *refusal;
    DevBot &bot = *std::get<DevBot *>(found);
    // The old token is replaced in place, and the answer carries only the new one.
    bot.token = BotBook::newToken();
    return DevResponse::json(
        Json { { "id", bot.id.toStdString() }, { "bot_token", bot.token.toStdString() } });
}

DevResponse allowlist(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    std::optional<QStringList> chatIds;
    // The list is read and bounded before the bot is looked up, so a bad list is refused even for
    // a bot the caller does not own.
    if (auto refusal
        = optionalTextList(body, "allowed_chat_ids", chatIds, kMaxIdListEntries, kMaxIdLength))
        return *refusal;
    // Here the list is required: an absent allowed_chat_ids is refused as malformed.
    if (!chatIds)
        return malformedBody();
    auto found = ownBot(server, user, textField(body, "bot_id").given());
    if (auto *refusal = std::get_if<DevResponse>(&found))
        return *refusal;
    DevBot &bot = *std::get<DevBot *>(found);
    // A bot posts only where its owner may post.
    QStringList unique;
    QSet<QString> seen;
    // Repeats are dropped in first-seen order, so [a, b, a] stores [a, b]. One chat the owner is
    // not in refuses the whole request and leaves the old allowlist unchanged.
    for (const QString &chatId : *chatIds) {
        if (seen.contains(chatId))
            continue;
        const DevChat *chat = server.state().chats().chatById(chatId);
        if (!chat || !chat->member(user.id))
            return DevResponse::error(403, QStringLiteral("不能授权你不在的会话"));
        seen.insert(chatId);
        unique.append(chatId);
    }
    // The new list replaces the old one entirely.
    bot.allowedChatIds = unique;
    return DevResponse::json(bot.toJson());
}

DevResponse toggle(DevServer &server, const DevRequest &request, DevUser &user)
{
    // The bot id is the <arg> segment of the path, not a body field.
    auto found = ownBot(server, user, request.args.value(0));
    if (auto *refusal = std::get_if<DevResponse>(&found))
        return *refusal;
    DevBot &bot = *std::get<DevBot *>(found);
    // Each call flips the flag, so two identical requests bring the bot back to its first state.
    bot.isActive = !bot.isActive;
    return DevResponse::json(
        Json { { "id", bot.id.toStdString() }, { "is_active", bot.isActive } });
}

DevResponse removeBot(DevServer &server, const DevRequest &request, DevUser &user)
{
    const QString id = request.args.value(0);
    auto found = ownBot(server, user, id);
    if (auto *refusal = std::get_if<DevResponse>(&found))
        return *refusal;
    // The path id is removed only after ownBot has confirmed the caller owns it.
    server.state().bots().remove(id);
    return DevResponse::json(Json { { "id", id.toStdString() } });
}

} // namespace

void addBotRoutes(DevServer &server)
{
    const QString base = QStringLiteral("/veyra/api/bot/");
    const FamilyRoutes on(server, base);
    // The list route is registered with its full path through authedRoute; the others go through
    // on with paths relative to base.
    server.authedRoute("GET", base + QStringLiteral("list"),
        [&server](const DevRequest &, DevUser &u) { return listBots(server, u); });
    on("POST", "create", createBot);
    on("POST", "reset-token", resetToken);
    on("POST", "allowlist", allowlist);
    on("POST", "<arg>/toggle", toggle);
    on("DELETE", "<arg>", removeBot);
}

} // namespace veyra::devserver
