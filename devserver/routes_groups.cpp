/*
 * Handles group chats: listing members, creating, joining, leaving and dissolving groups, managing
 * members and roles, and editing group info and each member's own profile. Every handler works on
 * DevState through server.state(). Most handlers first resolve the group and the caller through
 * groupAccess or chatOfBody, and return that helper's refusal unchanged. Handlers that change a
 * group then post a notice and push a group update, in that order. Roles are the strings owner,
 * admin and member, ranked by roleRank. That rank sets both the listing order and who may remove
 * whom.
 */
#include "devserver/chat_views.h"
#include "devserver/route_support.h"
#include "devserver/routes.h"

#include <QSet>

#include <algorithm>
#include <tuple>

namespace veyra::devserver {

namespace {

// Measured with QString::size(), in UTF-16 units. createGroup and updateInfo both apply this bound
// after trimming.
constexpr qsizetype kMaxGroupName = 30;

// Owners first, then administrators, then members, each in the order they joined.
int roleRank(const QString &role)
{
    // Any other string ranks as a member, including whatever role joinGroup leaves unset on a new
    // member.
    return role == QLatin1String("owner") ? 0 : role == QLatin1String("admin") ? 1 : 2;
}

QString nicknameOf(DevState &state, const QString &userId)
{
    const DevUser *user = state.userById(userId);
    // Falls back to the raw id, so a notice still names someone whose account is gone.
    return user ? user->nickname : userId;
}

// The refusal of putting the user in one more group, once others put it in all they may. The
// user's friends, and those the user chose to be with in a group, still may: however many
// accounts another person makes, none of them is either.
std::optional<DevResponse> addedByOthersRefusal(
    DevState &state, const DevUser &invited, const QString &adderId)
{
    // The count comes first, so the friendship and choice lookups run only once the user has
    // reached the limit.
    if (state.chats().groupsAddedByOthers(invited.id) < kMaxGroupsAddedByOthers
        || state.social().areFriends(invited.id, adderId)
        || state.chats().choseToMeet(invited.id, adderId))
        return std::nullopt;
    return DevResponse::error(409,
        QStringLiteral("%1 被邀请加入的群聊已达%2个，不能再邀请")
            .arg(invited.nickname, QString::number(kMaxGroupsAddedByOthers)));
}

// The plain success answer shared by leave, add, remove, transfer and set-admin.
DevResponse ok(const DevChat &chat)
{
    return DevResponse::json(Json { { "chat_id", textJson(chat.id) }, { "ok", true } });
}

DevResponse members(DevServer &server, const DevRequest &request, DevUser &user)
{
    // args.value(0) is the group id from the path; it gives an empty string rather than failing
    // when the argument is absent.
    const ChatAccess access = groupAccess(server.state(), request.args.value(0), user.id);
    if (access.refusal)
        return *access.refusal;
    // These are pointers into access.chat->members, so that list must not change while they are in
    // use.
    std::vector<const DevMember *> ordered;
    for (const DevMember &member : access.chat->members)
        ordered.push_back(&member);
    // stable_sort keeps each rank's members in their stored order, so only the role moves anyone.
    std::stable_sort(ordered.begin(), ordered.end(), [](const DevMember *a, const DevMember *b) {
        return roleRank(a->role) < roleRank(b->role);
    });
    Json list = Json::array();
    for (const DevMember *member : ordered)
        list.push_back(memberJson(server.state(), *member));
    return DevResponse::json(list);
}

DevResponse createGroup(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    DevState &state = server.state();
    // Trimming comes before both checks, so a name of spaces alone counts as empty. A name longer
    // than 30 units before trimming can still pass.
    const QString name = textOf(body, "name").trimmed();
    if (name.isEmpty())
        return DevResponse::error(422, QStringLiteral("群名称不能为空"));
    if (name.size() > kMaxGroupName)
        return DevResponse::error(422, QStringLiteral("群名称最多30个字"));
    std::optional<QStringList> memberIds;
    // The entry bound counts the list as sent, duplicates included, before they are removed below.
    if (auto refusal
        = optionalTextList(body, "member_ids", memberIds, kMaxGroupMembers, kMaxIdLength))
        return *refusal;
    const auto &chats = state.chats().chats();
    // Counts groups where the caller is owner. Owning exactly kMaxOwnedGroups already refuses the
    // next one.
    if (std::count_if(chats.begin(), chats.end(),
            [&user](const DevChat &chat) {
                const DevMember *member = chat.isGroup() ? chat.member(user.id) : nullptr;
                return member && member->role == QLatin1String("owner");
            })
        >= kMaxOwnedGroups)
        return DevResponse::error(
            409, QStringLiteral("你创建的群聊已达%1个，请先解散不用的群聊").arg(kMaxOwnedGroups));
    // Each one once: a list naming one user thousands of times is checked once for that user.
    QStringList ids { user.id };
    // Seeding with the creator drops the creator's own id from member_ids, and keeps ids[0] as the
    // creator.
    QSet<QString> seen { user.id };
    for (const QString &id : memberIds.value_or(QStringList())) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    // sliced(1) skips the creator, and ids never has fewer than one entry. Every invitee is
    // checked before anything is stored, so one bad id leaves no half-made group.
    for (const QString &id : std::as_const(ids).sliced(1)) {
        const DevUser *invited = state.userById(id);
        if (!invited || invited->isDisabled)
            return DevResponse::error(404, QStringLiteral("用户不存在：%1").arg(id));
        // The group does not exist yet, so it is not part of the invitee's added-by-others count
        // here.
        if (auto refusal = addedByOthersRefusal(state, *invited, user.id))
            return *refusal;
    }

    DevChat chat;
    chat.type = QStringLiteral("group");
    chat.name = name;
    chat.createdAt = server.now();
    for (const QString &id : ids) {
        DevMember member;
        member.userId = id;
        member.role = id == user.id ? QStringLiteral("owner") : QStringLiteral("member");
        // The creator gets no addedBy; every other member records the creator as the one who added
        // them.
        if (id != user.id)
            member.addedBy = user.id;
        // All first members share one join time, so their order is list order: the creator, then
        // each id where it first appeared in member_ids.
        member.joinedAt = chat.createdAt;
        chat.members.push_back(member);
    }
    // addChat hands back the stored chat. Its id and groupNo are read from that chat, not from the
    // moved-from local one.
    DevChat &created = state.chats().addChat(std::move(chat));
    postNotice(server, created, user.id, QStringLiteral("%1 创建了群聊").arg(user.nickname));
    return DevResponse::json(Json { { "chat_id", textJson(created.id) },
        { "name", textJson(created.name) }, { "group_no", textJson(created.groupNo) } });
}

DevResponse joinGroup(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    QString groupNo;
    if (auto refusal = requireText(body, "group_no", groupNo, kMaxIdLength))
        return *refusal;
    // Looked up by the group number, not by the chat id.
    DevChat *chat = server.state().chats().groupByNo(groupNo);
    if (!chat)
        return DevResponse::error(404, QStringLiteral("群不存在"));
    // Joining twice is not an error. The answer is a success with already_member true, and no
    // notice or push is sent.
    const bool alreadyMember = chat->member(user.id) != nullptr;
    if (!alreadyMember) {
        // Joining is the user's own act, so there is no added-by-others check and no addedBy. The
        // role is left unset and ranks as member.
        DevMember member;
        member.userId = user.id;
        member.joinedAt = server.now();
        server.state().chats().addMember(*chat, member);
        postNotice(server, *chat, user.id, QStringLiteral("%1 加入了群聊").arg(user.nickname));
        pushGroupUpdate(server, *chat);
    }
    return DevResponse::json(Json { { "chat_id", textJson(chat->id) },
        { "name", textJson(chat->name) }, { "already_member", alreadyMember } });
}

DevResponse leaveGroup(DevServer &server, const DevRequest &request, DevUser &user)
{
    // chat.member(user.id) is dereferenced below without a check. This requires chatOfBody to
    // succeed only for members of the group.
    const ChatRequest access = chatOfBody(server.state(), request, user.id, ChatNeed::Group);
    if (access.refusal)
        return *access.refusal;
    DevChat &chat = *access.chat;
    // An owner cannot leave, which keeps an owner in the group until it is transferred or the
    // group dissolved.
    if (chat.member(user.id)->role == QLatin1String("owner"))
        return DevResponse::error(400, QStringLiteral("群主需先转让群主或解散群聊"));
    // Removal comes first, so the update pushed afterwards carries the new member list.
    server.state().chats().removeMember(chat, user.id);
    postNotice(server, chat, user.id, QStringLiteral("%1 退出了群聊").arg(user.nickname));
    pushGroupUpdate(server, chat);
    return ok(chat);
}

DevResponse dissolveGroup(DevServer &server, const DevRequest &request, DevUser &user)
{
    const ChatAccess access = groupAccess(server.state(), request.args.value(0), user.id);
    if (access.refusal)
        return *access.refusal;
    if (access.chat->member(user.id)->role != QLatin1String("owner"))
        return DevResponse::error(403, QStringLiteral("只有群主可以解散群聊"));
    // The id and the other members are copied out before removeChat, because access.chat points
    // into the storage that removeChat changes.
    const QString chatId = access.chat->id;
    QStringList others;
    for (const DevMember &member : access.chat->members) {
        if (member.userId != user.id)
            others.append(member.userId);
    }
    server.state().chats().removeChat(chatId);
    // The owner who asked is left out; only the others get the removal push with the "dissolved"
    // reason.
    for (const QString &id : std::as_const(others))
        pushChatRemoved(server, id, chatId, QStringLiteral("dissolved"));
    return DevResponse::json(Json { { "chat_id", textJson(chatId) }, { "ok", true } });
}

// A member command's body with its "chat_id" and "user_id", or the refusal of the request.
struct MemberCommand
{
    // Kept whole so a handler can read further fields, as setAdmin does with is_admin.
    Json body;
    QString chatId;
    QString userId;
    // Set when the body is not an object, or when chat_id or user_id is missing or too long. The
    // other fields are then not to be used.
    std::optional<DevResponse> refusal;
};

MemberCommand readMemberCommand(const DevRequest &request)
{
    MemberCommand command;
    const std::optional<Json> body = request.jsonObject();
    if (!body) {
        command.refusal = malformedBody();
        return command;
    }
    command.body = *body;
    // user_id is read only once chat_id passes, so the first failing field's refusal is the one
    // returned.
    command.refusal = requireText(*body, "chat_id", command.chatId, kMaxIdLength);
    if (!command.refusal)
        command.refusal = requireText(*body, "user_id", command.userId, kMaxIdLength);
    return command;
}

DevResponse addMember(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevState &state = server.state();
    const auto [body, chatId, userId, refusal] = readMemberCommand(request);
    if (refusal)
        return *refusal;
    const ChatAccess access = groupAccess(state, chatId, user.id, true);
    if (access.refusal)
        return *access.refusal;
    const DevUser *invited = state.userById(userId);
    if (!invited || invited->isDisabled)
        return DevResponse::error(404, QStringLiteral("用户不存在"));
    DevChat &chat = *access.chat;
    // Unlike joinGroup, adding someone who is already in the group is a 409.
    if (chat.member(userId))
        return DevResponse::error(409, QStringLiteral("对方已是群成员"));
    // Checked last, after the invitee is known to exist and not to be in the group already.
    if (auto refusal = addedByOthersRefusal(state, *invited, user.id))
        return *refusal;
    DevMember member;
    member.userId = userId;
    member.addedBy = user.id;
    member.joinedAt = server.now();
    state.chats().addMember(chat, member);
    postNotice(server, chat, user.id,
        QStringLiteral("%1 邀请 %2 加入了群聊").arg(user.nickname, invited->nickname));
    pushGroupUpdate(server, chat);
    return ok(chat);
}

DevResponse removeMember(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevState &state = server.state();
    const ChatAccess access = groupAccess(state, request.args.value(0), user.id, true);
    if (access.refusal)
        return *access.refusal;
    DevChat &chat = *access.chat;
    const QString userId = request.args.value(1);
    const DevMember *target = chat.member(userId);
    if (!target)
        return DevResponse::error(404, QStringLiteral("该用户不是群成员"));
    // Checked before ranks, so removing oneself gets this 400 and not the 403.
    if (userId == user.id)
        return DevResponse::error(400, QStringLiteral("不能移除自己，请使用退出群聊"));
    // An administrator manages members only; the owner manages administrators too.
    if (roleRank(target->role) <= roleRank(chat.member(user.id)->role))
        return DevResponse::error(403, QStringLiteral("没有权限移除该成员"));
    // The rank check above lets through only targets ranked below the caller. An owner (0) may
    // remove an admin (1) or a member (2). An admin may remove only members, because 1 <= 1
    // refuses an admin removing an admin, and an owner target (0) is always refused.
    const QString name = nicknameOf(state, userId);
    state.chats().removeMember(chat, userId);
    // The removed user gets the chat-removed push with the "removed" reason, and then the notice
    // and update go to the group.
    pushChatRemoved(server, userId, chat.id, QStringLiteral("removed"));
    postNotice(server, chat, user.id, QStringLiteral("%1 被移出了群聊").arg(name));
    pushGroupUpdate(server, chat);
    return ok(chat);
}

DevResponse transferOwner(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevState &state = server.state();
    const auto [body, chatId, userId, refusal] = readMemberCommand(request);
    if (refusal)
        return *refusal;
    const ChatAccess access = groupAccess(state, chatId, user.id);
    if (access.refusal)
        return *access.refusal;
    DevChat &chat = *access.chat;
    // Dereferenced without a check; groupAccess must succeed only for members.
    DevMember *self = chat.member(user.id);
    if (self->role != QLatin1String("owner"))
        return DevResponse::error(403, QStringLiteral("只有群主可以转让群主"));
    DevMember *target = chat.member(userId);
    if (!target)
        return DevResponse::error(404, QStringLiteral("该用户不是群成员"));
    // Pointer equality means the named member is the caller's own entry.
    if (target == self)
        return DevResponse::error(400, QStringLiteral("你已经是群主"));
    // Demote first, then promote, so the group keeps exactly one owner. The old owner becomes a
    // plain member, not an admin.
    self->role = QStringLiteral("member");
    target->role = QStringLiteral("owner");
    postNotice(server, chat, user.id,
        QStringLiteral("%1 将群主转让给 %2").arg(user.nickname, nicknameOf(state, userId)));
    pushGroupUpdate(server, chat);
    return ok(chat);
}

DevResponse setAdmin(DevServer &server, const DevRequest &request, DevUser &user)
{
    const auto [body, chatId, userId, refusal] = readMemberCommand(request);
    if (refusal)
        return *refusal;
    bool isAdmin = false;
    // is_admin is read from the body already checked for chat_id and user_id, and before the group
    // is looked up.
    if (auto invalid = requireBool(body, "is_admin", isAdmin))
        return *invalid;
    const ChatAccess access = groupAccess(server.state(), chatId, user.id);
    if (access.refusal)
        return *access.refusal;
    DevChat &chat = *access.chat;
    if (chat.member(user.id)->role != QLatin1String("owner"))
        return DevResponse::error(403, QStringLiteral("只有群主可以设置管理员"));
    DevMember *target = chat.member(userId);
    if (!target)
        return DevResponse::error(404, QStringLiteral("该用户不是群成员"));
    // The owner's role is never touched here; ownership moves only through transferOwner.
    if (target->role == QLatin1String("owner"))
        return DevResponse::error(400, QStringLiteral("不能更改群主的身份"));
    // false turns an admin back into a member. Setting a plain member to false changes nothing but
    // still pushes an update.
    target->role = isAdmin ? QStringLiteral("admin") : QStringLiteral("member");
    pushGroupUpdate(server, chat);
    return ok(chat);
}

DevResponse updateInfo(DevServer &server, const DevRequest &request, DevUser &user)
{
    const ChatRequest access = chatOfBody(server.state(), request, user.id, ChatNeed::ManagedGroup);
    if (access.refusal)
        return *access.refusal;
    std::optional<QString> name;
    std::optional<QString> announcement;
    std::optional<QString> description;
    std::optional<QString> avatarUrl;
    // Every field is read and bounded before anything changes, so a bad later field leaves the
    // chat untouched. name is read against kMaxTextLength here and then against kMaxGroupName
    // after trimming.
    for (const auto &[key, into, maxUnits] : {
             std::tuple("name", &name, kMaxTextLength),
             std::tuple("announcement", &announcement, kMaxAnnouncementLength),
             std::tuple("description", &description, kMaxTextLength),
             std::tuple("avatar_url", &avatarUrl, kMaxTextLength),
         }) {
        if (auto refusal = optionalText(access.body, key, *into, maxUnits))
            return *refusal;
    }
    // Unlike the other fields, an empty name is refused rather than cleared.
    if (name) {
        *name = name->trimmed();
        if (name->isEmpty())
            return DevResponse::error(422, QStringLiteral("群名称不能为空"));
        if (name->size() > kMaxGroupName)
            return DevResponse::error(422, QStringLiteral("群名称最多30个字"));
    }
    DevChat &chat = *access.chat;
    Json changes = Json::object();
    // An absent field is left as it was. An empty string clears the field but is still reported as
    // "" among the changes. For example, announcement "" resets chat.announcement and sets
    // changes["announcement"] to "".
    const auto apply = [&changes](const char *key, const std::optional<QString> &value,
                           std::optional<QString> &field) {
        if (!value)
            return;
        field = value->isEmpty() ? std::nullopt : value;
        changes[key] = textJson(*value);
    };
    if (name) {
        chat.name = *name;
        changes["name"] = textJson(*name);
    }
    apply("announcement", announcement, chat.announcement);
    apply("description", description, chat.description);
    apply("avatar_url", avatarUrl, chat.avatarUrl);
    // Only the fields that were sent appear in the push; with none sent, an empty object goes out.
    pushGroupUpdate(server, chat, changes);
    // The answer is the full chatInfo as the caller sees it, not just the changes.
    return DevResponse::json(chatInfo(server.state(), chat, user.id));
}

DevResponse memberProfile(DevServer &server, const DevRequest &request, DevUser &user)
{
    const ChatRequest access = chatOfBody(server.state(), request, user.id, ChatNeed::Group);
    if (access.refusal)
        return *access.refusal;
    std::optional<QString> alias;
    std::optional<QString> remark;
    if (auto refusal = optionalText(access.body, "alias", alias, kMaxNameLength))
        return *refusal;
    if (auto refusal = optionalText(access.body, "remark", remark, kMaxNameLength))
        return *refusal;
    // A wrong type is refused; an absent flag leaves savedToContacts as it is.
    const Field<bool> saved = boolField(access.body, "saved_to_contacts");
    if (saved.wrongType)
        return wrongField("saved_to_contacts");
    // Dereferenced without a check; chatOfBody must succeed only for members.
    DevMember &self = *access.chat->member(user.id);
    // alias is trimmed, and a blank one clears it. remark is not trimmed, and only an empty one
    // clears it, so " " is kept.
    if (alias)
        self.alias = alias->trimmed().isEmpty() ? std::nullopt : std::optional(alias->trimmed());
    if (remark)
        self.remark = remark->isEmpty() ? std::nullopt : remark;
    if (saved.present)
        self.savedToContacts = saved.value;
    return DevResponse::json(Json { { "chat_id", textJson(access.chat->id) },
        { "my_alias", textJson(self.alias) }, { "my_remark", textJson(self.remark) },
        { "saved_to_contacts", self.savedToContacts } });
}

} // namespace

void addGroupRoutes(DevServer &server)
{
    // Each path below is appended to this base. Handlers that take a parsed body and those that
    // take only the request are registered the same way.
    const FamilyRoutes on(server, QStringLiteral("/veyra/api/chat"));
    on("GET", "/group/<arg>/members", members);
    on("POST", "/create-group", createGroup);
    on("POST", "/join-group", joinGroup);
    on("POST", "/leave-group", leaveGroup);
    on("DELETE", "/group/<arg>", dissolveGroup);
    on("POST", "/add-member", addMember);
    on("DELETE", "/group/<arg>/members/<arg>", removeMember);
    on("POST", "/transfer-owner", transferOwner);
    on("POST", "/set-admin", setAdmin);
    on("POST", "/update-group-info", updateInfo);
    on("POST", "/member-profile", memberProfile);
}

} // namespace veyra::devserver
