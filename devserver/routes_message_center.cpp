/*
 * Keeps each user's per-message states, and the receipts-in-center setting, in DevState's
 * MessageCenterBook through four routes acting for the signed-in user. The routes read all marks
 * with the setting, set or clear one mark, merge a batch of marks as set, and change the setting.
 * A mark is a message id paired with a state that MessageCenterBook::isState accepts.
 */
#include "devserver/dev_server.h"
#include "devserver/route_support.h"
#include "devserver/routes.h"

namespace veyra::devserver {

namespace {

// Checked before any entry is read, so a list of 201 valid entries is still refused with 413. The
// 413 message repeats the number 200, so the two must change together.
constexpr qsizetype kMergeLimit = 200;

DevResponse states(DevServer &server, DevUser &user)
{
    const MessageCenterBook &book = server.state().messageCenter();
    Json list = Json::array();
    for (const auto &[messageId, state] : book.marksOf(user.id))
        list.push_back(
            Json { { "message_id", messageId.toStdString() }, { "state", state.toStdString() } });
    return DevResponse::json(
        Json { { "states", list }, { "receipts_in_center", book.receiptsInCenter(user.id) } });
}

DevResponse setState(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    const QString messageId = textOf(body, "message_id");
    const QString state = textOf(body, "state");
    // An absent or non-boolean active is refused in the same way as an empty id or an unknown
    // state.
    const std::optional<bool> active = boolField(body, "active").given();
    if (messageId.isEmpty() || !MessageCenterBook::isState(state) || !active)
        return malformedBody();
    if (messageId.size() > kMaxIdLength)
        return tooLong("message_id");
    // The same call serves both values of active; the answer echoes the request.
    server.state().messageCenter().set(user.id, { messageId, state }, *active);
    return DevResponse::json(Json { { "message_id", messageId.toStdString() },
        { "state", state.toStdString() }, { "active", *active } });
}

DevResponse merge(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    const auto list = body.find("states");
    if (list == body.end() || !list->is_array())
        return malformedBody();
    // A list longer than this is refused before any entry is examined.
    if (qsizetype(list->size()) > kMergeLimit)
        return DevResponse::error(413, QStringLiteral("一次最多同步 200 条"));
    QList<MessageCenterBook::Mark> marks;
    for (const Json &entry : *list) {
        if (!entry.is_object())
            return malformedBody();
        const QString messageId = textOf(entry, "message_id");
        const QString state = textOf(entry, "state");
        if (messageId.isEmpty() || !MessageCenterBook::isState(state))
            return malformedBody();
        if (messageId.size() > kMaxIdLength)
            return tooLong("message_id");
        marks.append({ messageId, state });
    }
    // All or nothing: the entries are taken only once every one of them was read.
    for (const MessageCenterBook::Mark &mark : std::as_const(marks))
        server.state().messageCenter().set(user.id, mark, true);
    // merged counts the entries as sent, duplicates included.
    return DevResponse::json(Json { { "merged", marks.size() } });
}

DevResponse receiptsSetting(DevServer &server, const DevRequest &request, DevUser &user)
{
    const std::optional<Json> body = request.jsonObject();
    // A body that is not an object, and a missing or non-boolean enabled, both end as
    // malformedBody.
    const std::optional<bool> enabled = body ? boolField(*body, "enabled").given() : std::nullopt;
    if (!enabled)
        return malformedBody();
    server.state().messageCenter().setReceiptsInCenter(user.id, *enabled);
    return DevResponse::json(Json { { "receipts_in_center", *enabled } });
}

} // namespace

void addMessageCenterRoutes(DevServer &server)
{
    const QString base = QStringLiteral("/veyra/api/users/message-center-state");
    const FamilyRoutes on(server, base);
    // The GET on the bare base is registered directly. The POST on the same path goes through on()
    // with an empty suffix.
    server.authedRoute(
        "GET", base, [&server](const DevRequest &, DevUser &u) { return states(server, u); });
    on("POST", "", setState);
    on("POST", "/merge", merge);
    server.authedRoute("POST", QStringLiteral("/veyra/api/users/message-center-receipts-setting"),
        [&server](const DevRequest &r, DevUser &u) { return receiptsSetting(server, r, u); });
}

} // namespace veyra::devserver
