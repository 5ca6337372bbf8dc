/*
 * Builds the group-chat calls. Bodies come from chatBody, which the chat calls share, or from
 * memberBody for calls that name a member, and group-specific paths come from groupPath. Adding a
 * member posts a body to a fixed path, while removing one sends DELETE to groupPath plus /members/
 * and the user id. Dissolving a group is a DELETE on groupPath itself.
 */
#include "services/api_service.h"

namespace veyra {

namespace {

// Carries chat_id and user_id, and is used by add-member, transfer-owner and set-admin.
Json memberBody(const QString &chatId, const QString &userId)
{
    return Json { { "chat_id", json::fromQString(chatId) },
        { "user_id", json::fromQString(userId) } };
}

QString groupPath(const QString &chatId)
{
    return QStringLiteral("/api/chat/group/") + ApiService::pathSegment(chatId);
}

} // namespace

QCoro::Task<ApiResponse> ApiService::getGroupMembers(QString chatId)
{
    const QString path = groupPath(chatId) + QStringLiteral("/members");
    // Member lists are capped at kMaxGroupMembers.
    co_return co_await get(path, {}, { .maxEntries = kMaxGroupMembers });
}

QCoro::Task<ApiResponse> ApiService::createGroup(QString name, QStringList memberIds)
{
    // member_ids is sent as given, even when it is empty.
    Json body { { "name", json::fromQString(name) },
        { "member_ids", json::fromStringList(memberIds) } };
    co_return co_await post(QStringLiteral("/api/chat/create-group"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::joinGroup(QString groupNo)
{
    Json body { { "group_no", json::fromQString(groupNo) } };
    co_return co_await post(QStringLiteral("/api/chat/join-group"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::leaveGroup(QString chatId)
{
    co_return co_await post(QStringLiteral("/api/chat/leave-group"), chatBody(chatId));
}

QCoro::Task<ApiResponse> ApiService::dissolveGroup(QString chatId)
{
    const QString path = groupPath(chatId);
    co_return co_await del(path);
}

QCoro::Task<ApiResponse> ApiService::addGroupMember(QString chatId, QString userId)
{
    co_return co_await post(QStringLiteral("/api/chat/add-member"), memberBody(chatId, userId));
}

QCoro::Task<ApiResponse> ApiService::removeGroupMember(QString chatId, QString userId)
{
    const QString path = groupPath(chatId) + QStringLiteral("/members/") + pathSegment(userId);
    co_return co_await del(path);
}

QCoro::Task<ApiResponse> ApiService::transferOwner(QString chatId, QString userId)
{
    co_return co_await post(QStringLiteral("/api/chat/transfer-owner"), memberBody(chatId, userId));
}

QCoro::Task<ApiResponse> ApiService::setAdmin(QString chatId, bool isAdmin, QString userId)
{
    Json body = memberBody(chatId, userId);
    // isAdmin is added on top of the member body.
    body["is_admin"] = isAdmin;
    co_return co_await post(QStringLiteral("/api/chat/set-admin"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::updateGroupInfo(QString chatId, GroupInfoChanges changes)
{
    Json body = chatBody(chatId);
    // Each of the four fields is added only when set, so a call with none of them sends only
    // chat_id.
    const auto add = [&body](const char *key, const std::optional<QString> &value) {
        if (value)
            body[key] = json::fromQString(*value);
    };
    add("name", changes.name);
    add("announcement", changes.announcement);
    add("description", changes.description);
    add("avatar_url", changes.avatarUrl);
    co_return co_await post(QStringLiteral("/api/chat/update-group-info"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::setMemberProfile(QString chatId,
    std::optional<bool> savedToContacts, std::optional<QString> alias,
    std::optional<QString> remark)
{
    // alias, remark and saved_to_contacts each appear only when set.
    Json body = chatBody(chatId);
    if (alias)
        body["alias"] = json::fromQString(*alias);
    if (remark)
        body["remark"] = json::fromQString(*remark);
    if (savedToContacts)
        body["saved_to_contacts"] = *savedToContacts;
    co_return co_await post(QStringLiteral("/api/chat/member-profile"), std::move(body));
}

} // namespace veyra
