/*
 * Serves the friend routes: listing friends and pending requests, sending, accepting and rejecting
 * requests, deleting a friend, and editing the caller's own group, remark, tags and star. A
 * friendship is held as sides, each with an owner and a friendUserId, and ownFriend keeps edits to
 * the caller's own side. Requests start as pending and become accepted or rejected, with frames
 * pushed to the accounts involved.
 */
#include "devserver/chat_views.h"
#include "devserver/route_support.h"
#include "devserver/routes.h"
#include "utils/text_cut.h"

namespace veyra::devserver {

namespace {

// A tighter cap on the request message, checked after optionalText has applied the general text
// limit.
constexpr qsizetype kMaxRequestMessage = 100;

Json friendJson(DevState &state, const DevFriend &side)
{
    const DevUser *other = state.userById(side.friendUserId);
    // A side whose other user is no longer known yields a null Json, which listFriends leaves out.
    if (!other)
        return Json();
    Json json = userBrief(*other);
    json["friend_id"] = textJson(side.id);
    json["created_at"] = timeJson(side.createdAt);
    json["group_name"] = textJson(side.groupName);
    json["remark"] = textJson(side.remark);
    json["tags"] = textListJson(side.tags);
    json["is_starred"] = side.isStarred;
    return json;
}

// The signed-in user's own side of a friendship. Another user's friend id is refused: a user
// changes only their own friends.
struct OwnFriend
{
    DevFriend *side = nullptr;
    std::optional<DevResponse> refusal;
};
OwnFriend ownFriend(DevState &state, const QString &friendId, const QString &userId)
{
    DevFriend *side = state.social().friendById(friendId);
    if (!side)
        return { nullptr, DevResponse::error(404, QStringLiteral("好友不存在")) };
    if (side->ownerId != userId)
        return { nullptr, DevResponse::error(403, QStringLiteral("只能管理自己的好友")) };
    return { side, std::nullopt };
}

DevResponse listFriends(DevServer &server, const DevRequest &, DevUser &user)
{
    Json list = Json::array();
    for (const DevFriend *side : server.state().social().friendsOf(user.id)) {
        if (Json json = friendJson(server.state(), *side); !json.is_null())
            list.push_back(std::move(json));
    }
    return DevResponse::json(list);
}

DevResponse pendingFriends(DevServer &server, const DevRequest &, DevUser &user)
{
    DevState &state = server.state();
    Json list = Json::array();
    for (const DevFriendRequest *request : state.social().pendingRequestsTo(user.id)) {
        const DevUser *requester = state.userById(request->fromUserId);
        // Requests from users that are no longer known are skipped rather than shown with no
        // requester.
        if (!requester)
            continue;
        list.push_back(Json { { "id", textJson(request->id) },
            { "requester", userBrief(*requester) }, { "message", textJson(request->message) },
            { "created_at", timeJson(request->createdAt) } });
    }
    return DevResponse::json(list);
}

DevResponse requestFriend(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    DevState &state = server.state();
    QString targetId;
    std::optional<QString> message;
    if (auto refusal = requireText(body, "target_user_id", targetId, kMaxIdLength))
        return *refusal;
    if (auto refusal = optionalText(body, "message", message, kMaxTextLength))
        return *refusal;
    if (message && message->size() > kMaxRequestMessage)
        return DevResponse::error(422, QStringLiteral("验证消息最多100个字"));
    const DevUser *target = state.userById(targetId);
    // A disabled account is reported as not existing, with the same 404 as an unknown id.
    if (!target || target->isDisabled)
        return DevResponse::error(404, QStringLiteral("用户不存在"));
    if (target->id == user.id)
        return DevResponse::error(400, QStringLiteral("不能添加自己为好友"));
    if (state.social().areFriends(user.id, target->id))
        return DevResponse::error(409, QStringLiteral("你们已经是好友了"));
    // A target that has blocked the caller is refused with 403.
    if (state.social().hasBlocked(target->id, user.id))
        return DevResponse::error(403, QStringLiteral("无法添加对方为好友"));

    DevFriendRequest *pending = state.social().pendingRequest(user.id, target->id);
    const bool repeated = pending != nullptr;
    // Asking again updates the open request instead of adding a second one. The message is
    // replaced, and cleared when none is given, the time is reset, and the same request id is
    // returned.
    if (pending) {
        pending->message = message;
        pending->createdAt = server.now();
    } else {
        pending = &state.social().addRequest(user.id, target->id, message, server.now());
    }
    // The frame has no device id, so it goes to the target account as a whole.
    server.push(target->id,
        Json { { "type", "friend_request" }, { "request_id", textJson(pending->id) },
            { "from", textJson(user.id) }, { "to", textJson(target->id) },
            { "from_nickname", textJson(user.nickname) }, { "message", textJson(message) } });
    return DevResponse::json(Json { { "request_id", textJson(pending->id) },
        { "message",
            repeated ? QStringLiteral("已再次发送好友申请").toStdString()
                     : QStringLiteral("好友申请已发送").toStdString() } });
}

// The pending request addressed to the user; the refusal otherwise.
std::optional<DevResponse> ownPendingRequest(
    DevState &state, const DevRequest &request, DevUser &user, DevFriendRequest *&into)
{
    const std::optional<Json> body = request.jsonObject();
    if (!body)
        return malformedBody();
    QString requestId;
    // The field is named friend_id but holds the id of the friend request.
    if (auto refusal = requireText(*body, "friend_id", requestId, kMaxIdLength))
        return refusal;
    into = state.social().requestById(requestId);
    if (!into)
        return DevResponse::error(404, QStringLiteral("好友申请不存在"));
    if (into->toUserId != user.id)
        return DevResponse::error(403, QStringLiteral("只能处理发给你的好友申请"));
    // Only a pending request can be handled; one already accepted or rejected gives 409.
    if (into->status != QLatin1String("pending"))
        return DevResponse::error(409, QStringLiteral("该申请已处理"));
    return std::nullopt;
}

DevResponse acceptFriend(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevState &state = server.state();
    DevFriendRequest *pending = nullptr;
    if (auto refusal = ownPendingRequest(state, request, user, pending))
        return *refusal;
    pending->status = QStringLiteral("accepted");
    // The returned side supplies the friend_id in the answer.
    const DevFriend &side = state.social().befriend(
        user.id, pending->fromUserId, server.now(), QStringLiteral("通过好友申请添加"));
    // Both accounts gained a friend: every device of each hears of it.
    const Json frame { { "type", "friend_accepted" }, { "request_id", textJson(pending->id) },
        { "from", textJson(user.id) }, { "to", textJson(pending->fromUserId) },
        { "nickname", textJson(user.nickname) } };
    server.push(pending->fromUserId, frame);
    server.push(user.id, frame);
    return DevResponse::json(Json { { "ok", true }, { "friend_id", textJson(side.id) } });
}

DevResponse rejectFriend(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevFriendRequest *pending = nullptr;
    if (auto refusal = ownPendingRequest(server.state(), request, user, pending))
        return *refusal;
    pending->status = QStringLiteral("rejected");
    // The requester is not told; every device of this account drops the request from its list.
    server.push(user.id,
        Json { { "type", "friend_request" }, { "request_id", textJson(pending->id) },
            { "from", textJson(pending->fromUserId) }, { "to", textJson(user.id) },
            { "status", "rejected" } });
    return DevResponse::json(Json { { "ok", true } });
}

DevResponse deleteFriend(DevServer &server, const DevRequest &request, DevUser &user)
{
    const OwnFriend own = ownFriend(server.state(), request.args.value(0), user.id);
    if (own.refusal)
        return *own.refusal;
    const QString otherId = own.side->friendUserId;
    // The friendship is ended by the pair of user ids taken from the caller's side.
    server.state().social().unfriend(user.id, otherId);
    // Both accounts lost a friend: every device of each hears of it.
    const Json frame { { "type", "friend_deleted" }, { "from", textJson(user.id) },
        { "user_id", textJson(user.id) } };
    server.push(otherId, frame);
    server.push(user.id, frame);
    return DevResponse::json(Json { { "ok", true } });
}

DevResponse setGroup(DevServer &server, const DevRequest &request, DevUser &user, const Json &body)
{
    std::optional<QString> groupName;
    if (auto refusal = optionalText(body, "group_name", groupName, kMaxNameLength))
        return *refusal;
    const OwnFriend own = ownFriend(server.state(), request.args.value(0), user.id);
    if (own.refusal)
        return *own.refusal;
    // Both an absent and a blank group name clear the group; otherwise the name is stored trimmed,
    // so "  Work " is stored as "Work".
    own.side->groupName = groupName && !groupName->trimmed().isEmpty()
        ? std::optional(groupName->trimmed())
        : std::nullopt;
    return DevResponse::json(friendJson(server.state(), *own.side));
}

DevResponse setNote(DevServer &server, const DevRequest &request, DevUser &user, const Json &body)
{
    std::optional<QString> remark;
    if (auto refusal = optionalText(body, "remark", remark, kMaxTextLength))
        return *refusal;
    std::optional<QStringList> tags;
    if (auto refusal = optionalTextList(body, "tags", tags, kMaxTags, kMaxNameLength))
        return *refusal;
    // wrongType refuses a non-boolean value, and present tells whether the field was sent at all.
    const Field<bool> starred = boolField(body, "is_starred");
    if (starred.wrongType)
        return wrongField("is_starred");
    // The remark is limited both in UTF-16 units and in counted characters.
    if (remark
        && (remark->size() > kMaxRemarkLength || characterCount(*remark) > kMaxRemarkCharacters))
        return DevResponse::error(422, QStringLiteral("备注最多%1个字").arg(kMaxRemarkCharacters));
    // The body is checked before the friend is looked up, so a malformed body is refused even for
    // an unknown id.
    const OwnFriend own = ownFriend(server.state(), request.args.value(0), user.id);
    if (own.refusal)
        return *own.refusal;
    // An empty remark clears it, and an absent remark leaves it as it was; unlike setGroup, a
    // field that is not sent changes nothing.
    if (remark)
        own.side->remark = remark->isEmpty() ? std::nullopt : remark;
    if (tags)
        own.side->tags = *tags;
    if (starred.present)
        own.side->isStarred = starred.value;
    return DevResponse::json(friendJson(server.state(), *own.side));
}

} // namespace

void addFriendRoutes(DevServer &server)
{
    const FamilyRoutes on(server, QStringLiteral("/veyra/api/friends"));
    on("GET", "/list", listFriends);
    on("GET", "/pending", pendingFriends);
    on("POST", "/request", requestFriend);
    on("POST", "/accept", acceptFriend);
    on("POST", "/reject", rejectFriend);
    on("DELETE", "/<arg>", deleteFriend);
    on("PUT", "/<arg>/group", setGroup);
    on("PUT", "/<arg>/note", setNote);
}

} // namespace veyra::devserver
