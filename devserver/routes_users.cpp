/*
 * Registers the signed-in user's routes under /veyra/api/users through FamilyRoutes. Each handler
 * receives the authenticated DevUser and reads or changes DevState: the user list plus the social
 * records of friends, profiles, requests and blocks. Handlers that take a Json argument get the
 * parsed request body. Account deletion disables the user record instead of removing it.
 */
#include "devserver/chat_views.h"
#include "devserver/route_support.h"
#include "devserver/routes.h"

namespace veyra::devserver {

namespace {

// The error text for a short password also says 6.
constexpr int kMinPasswordLength = 6;

DevResponse me(DevServer &, const DevRequest &, DevUser &user)
{
    return DevResponse::json(user.toJson());
}

DevResponse profile(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevState &state = server.state();
    // Unknown or disabled users both answer 404.
    const DevUser *other = state.userById(request.args.value(0));
    if (!other || other->isDisabled)
        return DevResponse::error(404, QStringLiteral("用户不存在"));
    // side is null when the two are not friends, so remark and source come back as JSON null.
    const DevFriend *side = state.social().friendOf(user.id, other->id);
    const DevProfile &details = state.social().profile(other->id);
    Json json = userBrief(*other);
    json["remark"] = side ? textJson(side->remark) : Json();
    json["public_id"] = textJson(details.publicId);
    json["source"] = side ? textJson(side->source) : Json();
    json["bio"] = textJson(details.bio);
    json["is_friend"] = side != nullptr;
    json["is_self"] = other->id == user.id;
    json["request_pending"] = state.social().pendingRequest(user.id, other->id) != nullptr;
    json["is_starred"] = side && side->isStarred;
    json["is_blocked"] = state.social().hasBlocked(user.id, other->id);
    return DevResponse::json(json);
}

DevResponse searchUsers(DevServer &server, const DevRequest &request, DevUser &user)
{
    const QString text = request.queryValue(QStringLiteral("q")).value_or(QString()).trimmed();
    bool ok = false;
    // limit defaults to 20 and is clamped to 1–50, so "200" gives 50 and "0" gives 1. Non-numeric
    // text leaves ok false.
    const int limit
        = std::clamp(request.queryValue(QStringLiteral("limit")).value_or("20").toInt(&ok), 1, 50);
    Json list = Json::array();
    // An empty query with a valid limit gives an empty list; a bad limit is refused whatever the
    // query.
    if (text.isEmpty() || !ok)
        return ok ? DevResponse::json(list) : wrongField("limit");
    for (const DevUser &candidate : server.state().users()) {
        // The caller and disabled users never appear in results.
        if (candidate.id == user.id || candidate.isDisabled)
            continue;
        const DevProfile &details = server.state().social().profile(candidate.id);
        // Login id must match exactly (ignoring case), public id must match exactly, and nickname
        // may match any part (ignoring case). Results follow the order of users() and stop at
        // limit.
        if (candidate.loginId.compare(text, Qt::CaseInsensitive) == 0
            || candidate.nickname.contains(text, Qt::CaseInsensitive) || details.publicId == text) {
            list.push_back(userBrief(candidate));
            if (qsizetype(list.size()) >= limit)
                break;
        }
    }
    return DevResponse::json(list);
}

DevResponse searchPhone(DevServer &server, const DevRequest &request, DevUser &)
{
    const QString phone = request.queryValue(QStringLiteral("phone")).value_or(QString()).trimmed();
    if (phone.isEmpty())
        return DevResponse::error(422, QStringLiteral("缺少参数：phone"));
    // The phone is resolved to an id through the social records, and that id is then looked up as
    // a user.
    const DevUser *found = server.state().userById(server.state().social().userByPhone(phone));
    if (!found || found->isDisabled)
        return DevResponse::error(404, QStringLiteral("未找到该手机号对应的用户"));
    return DevResponse::json(userBrief(*found));
}

DevResponse blocked(DevServer &server, const DevRequest &, DevUser &user)
{
    Json list = Json::array();
    for (const QString &id : server.state().social().blockedBy(user.id)) {
        // Ids whose user record is no longer found are skipped.
        if (const DevUser *other = server.state().userById(id))
            list.push_back(userBrief(*other));
    }
    return DevResponse::json(list);
}

DevResponse setBlocked(DevServer &server, const DevRequest &request, DevUser &user, bool block)
{
    const DevUser *other = server.state().userById(request.args.value(0));
    if (!other)
        return DevResponse::error(404, QStringLiteral("用户不存在"));
    // A disabled target may still be blocked; only blocking oneself is refused.
    if (other->id == user.id)
        return DevResponse::error(400, QStringLiteral("不能屏蔽自己"));
    server.state().social().setBlocked(user.id, other->id, block);
    // The answer repeats the state that was asked for.
    return DevResponse::json(Json { { "user_id", textJson(other->id) }, { "is_blocked", block } });
}

DevResponse block(DevServer &server, const DevRequest &request, DevUser &user)
{
    return setBlocked(server, request, user, true);
}

DevResponse unblock(DevServer &server, const DevRequest &request, DevUser &user)
{
    return setBlocked(server, request, user, false);
}

DevResponse changePassword(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    const Field<QString> oldPassword = textField(body, "old_password");
    const Field<QString> newPassword = textField(body, "new_password");
    // A field of the wrong type is a malformed body; its content is not checked.
    if (oldPassword.wrongType || newPassword.wrongType)
        return malformedBody();
    // The old password is checked first, so a wrong one is reported before any rule about the new
    // one.
    if (!server.state().checkPassword(user, oldPassword.value))
        return DevResponse::error(400, QStringLiteral("原密码错误"));
    if (newPassword.value.size() < kMinPasswordLength)
        return DevResponse::error(422, QStringLiteral("新密码至少6位"));
    if (newPassword.value.size() > kMaxPasswordLength)
        return tooLong("new_password");
    server.state().setPassword(user, newPassword.value);
    return DevResponse::json(Json { { "ok", true } });
}

DevResponse deleteAccount(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    const Field<QString> password = textField(body, "password");
    if (password.wrongType || !server.state().checkPassword(user, password.value))
        return DevResponse::error(400, QStringLiteral("密码错误"));
    const Field<bool> confirm = boolField(body, "confirm");
    // Only a confirm whose value is true lets the deletion go ahead.
    if (!confirm.value)
        return DevResponse::error(400, QStringLiteral("请确认注销账号"));
    // The account stays as a disabled record so that old messages keep their sender.
    user.isDisabled = true;
    // Social data is dropped, while the disabled record keeps refusing profile views and searches.
    server.state().social().forget(user.id);
    return DevResponse::json(Json { { "ok", true } });
}

DevResponse notifySettings(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    bool notifyPrivate = true;
    bool notifyGroup = true;
    // Any refusal from requireBool is returned unchanged, and nothing is stored.
    if (auto refusal = requireBool(body, "notify_private", notifyPrivate))
        return *refusal;
    if (auto refusal = requireBool(body, "notify_group", notifyGroup))
        return *refusal;
    Q_UNUSED(server)
    user.notifyPrivate = notifyPrivate;
    user.notifyGroup = notifyGroup;
    return DevResponse::json(
        Json { { "notify_private", notifyPrivate }, { "notify_group", notifyGroup } });
}

DevResponse multiDevice(DevServer &server, const DevRequest &, DevUser &user)
{
    return DevResponse::json(
        Json { { "multi_device_sync", server.state().social().profile(user.id).multiDeviceSync } });
}

DevResponse setMultiDevice(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    bool enabled = true;
    if (auto refusal = requireBool(body, "enabled", enabled))
        return *refusal;
    // profile returns a reference, so the setting is changed in place.
    server.state().social().profile(user.id).multiDeviceSync = enabled;
    return DevResponse::json(Json { { "multi_device_sync", enabled } });
}

} // namespace

void addUserRoutes(DevServer &server)
{
    const FamilyRoutes on(server, QStringLiteral("/veyra/api/users"));
    on("GET", "/me", me);
    on("GET", "/profile/<arg>", profile);
    on("GET", "/search", searchUsers);
    on("GET", "/search/phone", searchPhone);
    on("GET", "/blocked", blocked);
    on("POST", "/block/<arg>", block);
    on("POST", "/unblock/<arg>", unblock);
    on("POST", "/change-password", changePassword);
    on("POST", "/delete-account", deleteAccount);
    on("POST", "/notify-settings", notifySettings);
    on("GET", "/multi-device-setting", multiDevice);
    on("POST", "/multi-device-setting", setMultiDevice);
}

} // namespace veyra::devserver
