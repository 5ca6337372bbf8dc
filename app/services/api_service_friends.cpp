/*
 * Builds the friend, user-profile, blocking, password, account and notification calls.
 * Friend-specific paths come from friendPath, and accept and reject share requestBody. Optional
 * arguments add their JSON key only when set, except in setFriendGroup, which always sends
 * group_name. Each list read carries a maxEntries cap.
 */
#include "services/api_service.h"

namespace veyra {

namespace {

// Used on its own for delete, and with a suffix for the group and note updates.
QString friendPath(const QString &friendId)
{
    return QStringLiteral("/api/friends/") + ApiService::pathSegment(friendId);
}

// The request id goes under the friend_id key for both accept and reject.
Json requestBody(const QString &requestId)
{
    return Json { { "friend_id", json::fromQString(requestId) } };
}

} // namespace

QCoro::Task<ApiResponse> ApiService::listFriends()
{
    // The friend list and the blocked list share the kMaxFriends cap, and pending requests use
    // kMaxPendingFriends.
    co_return co_await get(QStringLiteral("/api/friends/list"), {}, { .maxEntries = kMaxFriends });
}

QCoro::Task<ApiResponse> ApiService::pendingFriends()
{
    co_return co_await get(
        QStringLiteral("/api/friends/pending"), {}, { .maxEntries = kMaxPendingFriends });
}

QCoro::Task<ApiResponse> ApiService::requestFriend(
    QString targetUserId, std::optional<QString> message)
{
    Json body { { "target_user_id", json::fromQString(targetUserId) } };
    if (message)
        body["message"] = json::fromQString(*message);
    co_return co_await post(QStringLiteral("/api/friends/request"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::acceptFriend(QString requestId)
{
    co_return co_await post(QStringLiteral("/api/friends/accept"), requestBody(requestId));
}

QCoro::Task<ApiResponse> ApiService::rejectFriend(QString requestId)
{
    co_return co_await post(QStringLiteral("/api/friends/reject"), requestBody(requestId));
}

QCoro::Task<ApiResponse> ApiService::deleteFriend(QString friendId)
{
    const QString path = friendPath(friendId);
    co_return co_await del(path);
}

QCoro::Task<ApiResponse> ApiService::setFriendGroup(
    QString friendId, std::optional<QString> groupName)
{
    const QString path = friendPath(friendId) + QStringLiteral("/group");
    // group_name is always present, as JSON null when groupName is empty.
    Json body { { "group_name", groupName ? json::fromQString(*groupName) : Json() } };
    co_return co_await put(path, std::move(body));
}

QCoro::Task<ApiResponse> ApiService::setFriendNote(QString friendId, std::optional<bool> isStarred,
    std::optional<QString> remark, std::optional<QStringList> tags)
{
    const QString path = friendPath(friendId) + QStringLiteral("/note");
    // Starts as an empty object, so a call with no fields still sends {}. Each field is added only
    // when set, and an empty tag list is still sent as [].
    Json body = Json::object();
    if (remark)
        body["remark"] = json::fromQString(*remark);
    if (tags)
        body["tags"] = json::fromStringList(*tags);
    if (isStarred)
        body["is_starred"] = *isStarred;
    co_return co_await put(path, std::move(body));
}

QCoro::Task<ApiResponse> ApiService::getProfile()
{
    // The caller's own profile is read with AnswerRule::NoErrorText.
    CallOptions options { .answer = AnswerRule::NoErrorText };
    co_return co_await get(QStringLiteral("/api/users/me"), {}, options);
}

QCoro::Task<ApiResponse> ApiService::getUserProfile(QString userId)
{
    const QString path = QStringLiteral("/api/users/profile/") + pathSegment(userId);
    co_return co_await get(path);
}

QCoro::Task<ApiResponse> ApiService::searchUsers(QString text)
{
    // Asks for 20 users and caps the answer at the same 20.
    constexpr int kPage = 20;
    Query query { { QStringLiteral("q"), text },
        { QStringLiteral("limit"), QString::number(kPage) } };
    co_return co_await get(
        QStringLiteral("/api/users/search"), std::move(query), { .maxEntries = kPage });
}

QCoro::Task<ApiResponse> ApiService::searchUserByPhone(QString phone)
{
    Query query { { QStringLiteral("phone"), phone } };
    co_return co_await get(QStringLiteral("/api/users/search/phone"), std::move(query));
}

QCoro::Task<ApiResponse> ApiService::getBlockedList()
{
    co_return co_await get(QStringLiteral("/api/users/blocked"), {}, { .maxEntries = kMaxFriends });
}

QCoro::Task<ApiResponse> ApiService::blockUser(QString userId)
{
    // Blocking and unblocking post with the user id in the path and no body.
    const QString path = QStringLiteral("/api/users/block/") + pathSegment(userId);
    co_return co_await post(path);
}

QCoro::Task<ApiResponse> ApiService::unblockUser(QString userId)
{
    const QString path = QStringLiteral("/api/users/unblock/") + pathSegment(userId);
    co_return co_await post(path);
}

QCoro::Task<ApiResponse> ApiService::changePassword(QString oldPassword, QString newPassword)
{
    Json body { { "old_password", json::fromQString(oldPassword) },
        { "new_password", json::fromQString(newPassword) } };
    co_return co_await post(QStringLiteral("/api/users/change-password"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::deleteAccount(QString password)
{
    // confirm is always true, and the password is the only caller input.
    Json body { { "password", json::fromQString(password) }, { "confirm", true } };
    co_return co_await post(QStringLiteral("/api/users/delete-account"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::setNotifySettings(bool groupSwitch, bool privateSwitch)
{
    // The parameters come group first, but groupSwitch goes to notify_group and privateSwitch to
    // notify_private.
    Json body { { "notify_private", privateSwitch }, { "notify_group", groupSwitch } };
    co_return co_await post(QStringLiteral("/api/users/notify-settings"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::getMultiDeviceSetting()
{
    // The setting is read with GET and written with POST on the same path.
    co_return co_await get(QStringLiteral("/api/users/multi-device-setting"));
}

QCoro::Task<ApiResponse> ApiService::setMultiDeviceSetting(bool enabled)
{
    Json body { { "enabled", enabled } };
    co_return co_await post(QStringLiteral("/api/users/multi-device-setting"), std::move(body));
}

} // namespace veyra
