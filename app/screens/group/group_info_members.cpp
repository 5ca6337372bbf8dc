// The member sheet of the group information page and the adding of people.
#include "l10n.h"
#include "models/friend_model.h"
#include "screens/group/group_info_screen.h"
#include "screens/group/group_manage_screen.h"
#include "screens/group/group_roles.h"
#include "screens/group/user_id_resolver.h"
#include "screens/page/server_step.h"
#include "screens/root/media_image_access.h"
#include "screens/root/server_access.h"
#include "services/api_service.h"
#include "services/server_bounds.h"
#include "widgets/bottom_sheet.h"
#include "widgets/check_list_dialog.h"
#include "widgets/content_dialog.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/prompt_dialog.h"
#include "widgets/settings_row.h"

#include <QVBoxLayout>

namespace veyra {

namespace {

// Converts a Latin-1 key into a translation lookup.
QString memberText(const char *key)
{
    return L10n::tr(QString::fromLatin1(key));
}

// Sheet rows carry these values as ints, and the chosen value is cast back to pick the path.
enum class AddWay
{
    ById,
    FromFriends,
};

// Returns the first name that is present and non-empty, otherwise an empty string. An empty remark
// with nickname "nick" gives "nick".
QString firstPresent(std::initializer_list<std::optional<QString>> names)
{
    for (const std::optional<QString> &name : names) {
        if (name && !name->isEmpty())
            return *name;
    }
    return {};
}

} // namespace

// ---- Member sheet ----

QCoro::Task<> GroupInfoScreen::_showMemberActions(GroupMemberModel member)
{
    // Every resume after an await checks shown before touching the screen.
    const StillShown shown(this);
    // Tapping your own row gives a toast instead of a sheet.
    if (member.userId == _myId()) {
        _toast(QStringLiteral("这是你自己"));
        co_return;
    }
    // The allowed actions depend on my role and the member; an empty list gives a toast and no
    // sheet.
    const QList<GroupRoles::MemberAction> actions
        = GroupRoles::actionsFor(myRole(), _myId(), member);
    if (actions.isEmpty()) {
        _toast(QStringLiteral("这里没有可执行的操作"));
        co_return;
    }
    // The admin state is read once before the sheet. It picks the label and icon, and the toggle
    // sends its opposite.
    const bool admin = member.role == QLatin1String("admin");
    SheetOptions options;
    options.title = GroupRoles::displayName(member);
    for (const GroupRoles::MemberAction action : actions) {
        SheetRow row;
        // The action travels as an int in the row value and is cast back after the choice.
        row.value = int(action);
        switch (action) {
        case GroupRoles::MemberAction::Remove:
            row.title = memberText("remove_from_group");
            row.icon = kitIcon(KitIcon::PersonRemove, IconRole::Danger, this);
            row.danger = true;
            row.objectName = QStringLiteral("removeAction");
            break;
        case GroupRoles::MemberAction::ToggleAdmin:
            row.title = admin ? memberText("unset_admin") : memberText("set_admin");
            row.icon = kitIcon(admin ? KitIcon::Cancel : KitIcon::Star, IconRole::Normal, this);
            row.objectName = QStringLiteral("adminAction");
            break;
        case GroupRoles::MemberAction::Transfer:
            row.title = memberText("transfer_owner");
            row.icon = kitIcon(KitIcon::Swap, IconRole::Normal, this);
            row.objectName = QStringLiteral("transferAction");
            break;
        }
        options.rows << row;
    }
    QCoro::Task<std::optional<QVariant>> choosing = BottomSheet::choose(this, options);
    const std::optional<QVariant> chosen = co_await std::move(choosing);
    // A dismissed sheet, or a screen closed while the sheet was open, stops here.
    if (!chosen || !shown)
        co_return;
    switch (GroupRoles::MemberAction(chosen->toInt())) {
    case GroupRoles::MemberAction::Remove:
        co_await _removeMember(member);
        break;
    case GroupRoles::MemberAction::ToggleAdmin:
        co_await _setAdmin(member, !admin);
        break;
    case GroupRoles::MemberAction::Transfer:
        co_await _transferOwner(member);
        break;
    }
}

QCoro::Task<> GroupInfoScreen::_removeMember(GroupMemberModel member)
{
    const StillShown shown(this);
    // Removal needs an explicit confirmation first.
    QCoro::Task<bool> asking = _confirm(memberText("remove_from_group"),
        QStringLiteral("确定要将「") + GroupRoles::displayName(member)
            + QStringLiteral("」移出群聊吗？"),
        memberText("n034"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !shown)
        co_return;
    QCoro::Task<std::optional<ApiResponse>> changing
        = serverStep(this, m_context.server->api->removeGroupMember(m_chatId, member.userId),
            { .place = QStringLiteral("GroupInfoScreen._removeMember"),
                .failure = QStringLiteral("移除失败"),
                .success = QStringLiteral("已移出群聊"),
                .errorLook = true });
    // An empty result means the step failed and serverStep has already reported it; only success
    // reaches _afterChange.
    if (!co_await std::move(changing))
        co_return;
    co_await _afterChange();
}

QCoro::Task<> GroupInfoScreen::_setAdmin(GroupMemberModel member, bool isAdmin)
{
    // Unlike removal and transfer, the admin toggle asks for no confirmation.
    QCoro::Task<std::optional<ApiResponse>> changing = serverStep(this,
        m_context.server->api->setAdmin(m_chatId, isAdmin, member.userId),
        { .place = QStringLiteral("GroupInfoScreen._setAdmin"),
            .failure = QStringLiteral("操作失败"),
            .success = isAdmin ? QStringLiteral("已设为管理员") : QStringLiteral("已取消管理员"),
            .errorLook = true });
    if (!co_await std::move(changing))
        co_return;
    co_await _afterChange();
}

QCoro::Task<> GroupInfoScreen::_transferOwner(GroupMemberModel member)
{
    const StillShown shown(this);
    // Transferring ownership is confirmed first, because the dialog warns that the current owner
    // becomes an ordinary member.
    QCoro::Task<bool> asking = _confirm(memberText("transfer_owner"),
        QStringLiteral("将群主转让给「") + GroupRoles::displayName(member)
            + QStringLiteral("」？转让后你将成为普通成员。"),
        memberText("confirm"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !shown)
        co_return;
    QCoro::Task<std::optional<ApiResponse>> changing
        = serverStep(this, m_context.server->api->transferOwner(m_chatId, member.userId),
            { .place = QStringLiteral("GroupInfoScreen._transferOwner"),
                .failure = QStringLiteral("转让失败"),
                .success = QStringLiteral("群主已转让"),
                .errorLook = true });
    if (!co_await std::move(changing))
        co_return;
    co_await _afterChange();
}

QCoro::Task<> GroupInfoScreen::_openGroupManage()
{
    const StillShown shown(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    QList<GroupMemberModel> others;
    // The owner is left out of the list handed to the manage page.
    for (const GroupMemberModel &member : std::as_const(m_members)) {
        if (!member.isOwner())
            others << member;
    }
    // The callback holds a guarded pointer, so afterChangeOf receives a null one once this screen
    // is gone.
    QPointer<GroupInfoScreen> self(this);
    auto *page = new GroupManageScreen(
        m_context, m_chatId, _isOwner(), others, [self] { return afterChangeOf(self); });
    // Waits until the manage page is popped, then reloads if the screen is still shown.
    QCoro::Task<QVariant> pushing = navigator->push(page);
    co_await std::move(pushing);
    if (!shown)
        co_return;
    co_await _load();
}

// ---- Adding people ----

QSet<QString> GroupInfoScreen::memberIds() const
{
    // Collects the current member ids, used to leave out people already in the group.
    QSet<QString> ids;
    for (const GroupMemberModel &member : m_members)
        ids.insert(member.userId);
    return ids;
}

QCoro::Task<> GroupInfoScreen::_addMember()
{
    const StillShown shown(this);
    SheetOptions options;
    options.title = memberText("add_member");
    options.rows = {
        SheetRow { .value = int(AddWay::ById),
            .title = memberText("n074"),
            .subtitle = memberText("n073"),
            .icon = kitIcon(KitIcon::Search, IconRole::Normal, this),
            .objectName = QStringLiteral("addByIdRow") },
        SheetRow { .value = int(AddWay::FromFriends),
            .title = memberText("n007"),
            .subtitle = memberText("n006"),
            .icon = kitIcon(KitIcon::People, IconRole::Normal, this),
            .objectName = QStringLiteral("addFromFriendsRow") },
    };
    QCoro::Task<std::optional<QVariant>> choosing = BottomSheet::choose(this, options);
    const std::optional<QVariant> chosen = co_await std::move(choosing);
    if (!chosen || !shown)
        co_return;
    // Any value other than ById goes to the friends path.
    if (AddWay(chosen->toInt()) == AddWay::ById)
        co_await _addMemberById();
    else
        co_await _addMembersFromFriends();
}

QCoro::Task<> GroupInfoScreen::_addMemberById()
{
    const StillShown shown(this);
    PromptField field;
    field.hint = QStringLiteral("输入手机号 / 用户账号");
    // The input length is limited by ServerBounds::kId.
    field.bound = ServerBounds::kId;
    QCoro::Task<std::optional<QString>> asking = PromptDialog::askText(
        this, memberText("n074"), field, memberText("cancel"), memberText("n056"));
    const std::optional<QString> text = co_await std::move(asking);
    // Empty input is ignored, like a cancel.
    if (!text || text->isEmpty() || !shown)
        co_return;
    QCoro::Task<std::optional<QString>> resolving = _resolveUserId(*text);
    const std::optional<QString> userId = co_await std::move(resolving);
    if (!userId || !shown)
        co_return;
    QCoro::Task<std::optional<ApiResponse>> changing
        = serverStep(this, m_context.server->api->addGroupMember(m_chatId, *userId),
            { .place = QStringLiteral("GroupInfoScreen._addMemberById"),
                .failure = QStringLiteral("添加失败"),
                .success = QStringLiteral("成员已添加"),
                .errorLook = true });
    if (!co_await std::move(changing))
        co_return;
    co_await _afterChange();
}

QCoro::Task<std::optional<QString>> GroupInfoScreen::_resolveUserId(QString text)
{
    const StillShown shown(this);
    QCoro::Task<UserResolution> resolving
        = resolveUserId(*m_context.server->api, text, memberIds());
    const UserResolution resolution = co_await std::move(resolving);
    if (!shown)
        co_return std::nullopt;
    // There are three outcomes: an error is toasted, a single id is returned at once, and
    // otherwise the choices are offered in a dialog.
    if (resolution.error) {
        _toast(*resolution.error, true);
        co_return std::nullopt;
    }
    if (resolution.userId)
        co_return QString(*resolution.userId);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("candidateList"));
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *dialog = new ContentDialog(QStringLiteral("选择要添加的用户"), list);
    dialog->setObjectName(QStringLiteral("candidateDialog"));
    for (qsizetype i = 0; i < resolution.choices.size(); ++i) {
        const UserCandidate &candidate = resolution.choices[i];
        auto *row
            = new SettingsRow(candidate.nickname.isEmpty() ? candidate.loginId : candidate.nickname,
                SettingsRow::Trailing::None);
        row->setObjectName(QStringLiteral("candidate") + QString::number(i));
        row->setIcon(KitIcon::Person);
        row->setSubtitle(candidate.loginId);
        const QString id = candidate.id;
        // Clicking a row closes the dialog with that candidate's id. The connection's context is
        // the dialog, so the lambda goes away with it.
        connect(row, &SettingsRow::clicked, dialog, [dialog, id] { dialog->finish(id); });
        layout->addWidget(row);
    }
    QCoro::Task<std::optional<QVariant>> choosing = dialog->open(this);
    const std::optional<QVariant> chosen = co_await std::move(choosing);
    // Closing the dialog without picking a row gives nothing.
    if (!chosen || !shown)
        co_return std::nullopt;
    co_return chosen->toString();
}

QCoro::Task<> GroupInfoScreen::_addMembersFromFriends()
{
    const StillShown shown(this);
    // The member ids are taken before the await, so friends already in the group are left out of
    // the list.
    const QSet<QString> current = memberIds();
    const QString failed = QStringLiteral("获取好友列表失败");
    QCoro::Task<std::optional<ApiResponse>> listing
        = serverStep(this, shown, m_context.server->api->listFriends(),
            { .place = QStringLiteral("GroupInfoScreen._addMembersFromFriends"),
                .failure = failed,
                .errorLook = true });
    const std::optional<ApiResponse> response = co_await std::move(listing);
    if (!response)
        co_return;
    // A successful answer without data gets the same failure toast.
    if (!response->data) {
        _toast(failed, true);
        co_return;
    }
    CheckListOptions options;
    options.title = memberText("n075");
    // Data that is not an array leaves the options with no items.
    if (response->data->is_array()) {
        for (const Json &entry : *response->data) {
            const FriendModel friendModel = FriendModel::fromJson(entry);
            if (current.contains(friendModel.id))
                continue;
            options.items << CheckListItem { friendModel.id,
                firstPresent({ friendModel.remark, friendModel.nickname, friendModel.loginId }),
                friendModel.avatarUrl.value_or(QString()) };
        }
    }
    options.emptyText = memberText("n067");
    options.allText = memberText("n057");
    options.cancelText = memberText("cancel");
    // With three ticked, the button reads the add text followed by " (3)"; with none, just the add
    // text.
    options.confirmText = [](int ticked) {
        const QString add = L10n::tr(QStringLiteral("n056"));
        return ticked > 0
            ? add + QStringLiteral(" (") + QString::number(ticked) + QStringLiteral(")")
            : add;
    };
    QCoro::Task<std::optional<QStringList>> picking
        = CheckListDialog::ask(this, *m_context.media->pictures, options);
    const std::optional<QStringList> chosen = co_await std::move(picking);
    if (!chosen || chosen->isEmpty() || !shown)
        co_return;
    int added = 0;
    // Friends are added one request at a time, outside serverStep, so a failure only lowers the
    // count.
    for (const QString &id : *chosen) {
        QCoro::Task<ApiResponse> adding = m_context.server->api->addGroupMember(m_chatId, id);
        const ApiResponse answer = co_await std::move(adding);
        // If the screen closes mid-loop, the remaining ids are not sent.
        if (!shown)
            co_return;
        if (answer.isSuccess())
            ++added;
    }
    // Only a total failure is reported as one. Adding 2 of 3 toasts "成功添加 2 名成员" and reloads.
    if (added == 0) {
        _toast(QStringLiteral("添加失败"), true);
        co_return;
    }
    _toast(QStringLiteral("成功添加 ") + QString::number(added) + QStringLiteral(" 名成员"));
    co_await _afterChange();
}

} // namespace veyra
