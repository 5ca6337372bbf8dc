/*
 * Sends friend requests and applies the per-friend menu actions of the contacts pane. A request
 * starts either from a typed id or phone number (_requestFriend, then _doRequestFriend, which
 * looks the user up first) or from a user already known by id (_addFriend). Both refuse oneself
 * and existing friends locally and reload the lists after a successful send. openFriendMenu shows
 * a bottom sheet and dispatches to the remark-and-tags, star, chat, group and delete steps. Note
 * and group changes patch the held friend in place through replaceFriend, which redraws the list,
 * while requests and deletion reload it.
 */
#include "l10n.h"
#include "providers/account_state.h"
#include "screens/contacts/contacts_tab.h"
#include "screens/contacts/friend_note_dialog.h"
#include "screens/page/server_step.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "services/server_bounds.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "widgets/bottom_sheet.h"
#include "widgets/confirm_dialog.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/prompt_dialog.h"

namespace veyra {

namespace {

// The optional message field of both request dialogs: two lines, held to the server's
// request-message bound, with an optional prefill such as the greeting _addFriend passes.
PromptField messageField(const QString &prefill = {})
{
    PromptField field;
    field.hint = L10n::tr(QStringLiteral("add_msg_optional"));
    field.prefill = prefill;
    field.bound = ServerBounds::kFriendRequestMessage;
    field.multiLine = true;
    field.lines = 2;
    return field;
}

// The two request dialogs: a title, the send button, and blank answers allowed, since the
// message is optional.
PromptOptions requestDialog(const QList<PromptField> &fields, const QString &text = {})
{
    PromptOptions options;
    options.title = L10n::tr(QStringLiteral("add_friend"));
    options.text = text;
    options.fields = fields;
    options.confirmText = L10n::tr(QStringLiteral("send_request"));
    options.acceptBlank = true;
    return options;
}

// Ids carried by the bottom-sheet rows of openFriendMenu. The chosen row's int is cast back to
// this type to pick the action, so the row ids and the switch must stay in step.
enum class MenuEntry
{
    RemarkAndTags,
    Star,
    SendMessage,
    Group,
    Delete,
};

} // namespace

// When friendRequestRefusal gives a reason, the notice is shown here, so callers only need to stop
// on true.
bool ContactsTab::refusedLocally(const QString &userId)
{
    const std::optional<QString> refusal
        = friendRequestRefusal(userId, m_context.store->account->currentUser(), m_friends);
    if (refusal)
        showNotice(*refusal);
    return refusal.has_value();
}

QCoro::Task<> ContactsTab::_requestFriend()
{
    // The dialog has two fields: the user id or phone number at index 0 and the message at index
    // 1. Both are read back below by those indexes.
    PromptField query;
    query.hint = L10n::tr(QStringLiteral("enter_user_id"));
    query.bound = ServerBounds::kId;
    // An empty query closes the dialog and does nothing.
    const PromptOptions options = requestDialog({ query, messageField() });
    const StillShown shown(this);
    const std::optional<PromptAnswer> answer = co_await PromptDialog::ask(this, options);
    // Nothing happens when the dialog is dismissed, when its answer has extra set, or when the tab
    // went away while the dialog was open.
    if (!answer || answer->extra || !shown)
        co_return;
    // value() gives an empty string for a missing index, so a short answer list reads as blank
    // fields. Both values are trimmed before use.
    const QString typed = answer->values.value(0).trimmed();
    const QString message = answer->values.value(1).trimmed();
    co_await _doRequestFriend(typed, message);
}

QCoro::Task<> ContactsTab::_doRequestFriend(QString query, QString message)
{
    // A blank query ends here with no lookup. This is how an empty query in _requestFriend does
    // nothing.
    if (query.isEmpty())
        co_return;
    const StillShown shown(this);
    ApiService *api = m_context.server->api;
    // A query that looksUpByPhone accepts goes to the phone search, whose data is read as one user
    // object. Anything else goes to the general search, whose results must be matched exactly by
    // resolveFriendUserId.
    const bool byPhone = looksUpByPhone(query);
    QCoro::Task<ApiResponse> lookup
        = byPhone ? api->searchUserByPhone(query) : api->searchUsers(query);
    ServerStep step { .unreached = QStringLiteral("搜索用户失败，请检查网络后重试") };
    // The log hook writes only when no server answer came with the failure.
    step.log = [](const std::optional<ApiResponse> &refusal, const QString &text) {
        if (!refusal)
            debugLog(lcUi(), QStringLiteral("搜索好友失败: ") + text);
    };
    QCoro::Task<ServerOutcome> looking = serverOutcome(std::move(lookup), std::move(step));
    const ServerOutcome found = co_await std::move(looking);
    // The tab may have gone while the search ran; nothing is shown then.
    if (!shown)
        co_return;
    // When the server could not be reached, the step's failure text is shown and no request is
    // sent.
    if (found.unreached) {
        showNotice(found.failure);
        co_return;
    }
    std::optional<QString> userId;
    // For the general search, a hit counts only if its id or login_id equals the query. For a
    // phone search, the id of the returned object is read leniently, and non-object data yields no
    // id.
    if (found.answer && found.answer->data) {
        const Json &data = *found.answer->data;
        if (!byPhone)
            userId = resolveFriendUserId(data, query);
        else if (data.is_object())
            userId = json::lenientString(data, "id");
    }
    // A miss and a refusal read alike: the server's reason, when it gave one.
    if (!userId || userId->isEmpty()) {
        showNotice(lookupMissNotice(found.failure));
        co_return;
    }
    // The id is known only after the lookup, so the oneself and already-a-friend check runs here,
    // before the request goes out.
    if (refusedLocally(*userId))
        co_return;
    const QString target = *userId;
    const std::optional<QString> note = friendRequestMessage(message);
    QCoro::Task<std::optional<ApiResponse>> sending
        = serverStep(this, api->requestFriend(target, note),
            { .place = QStringLiteral("ContactsTab._requestFriend"),
                .failure = L10n::tr(QStringLiteral("failed")) });
    // A failed send yields none and ends here, with no notice from this method and no reload.
    const std::optional<ApiResponse> sent = co_await std::move(sending);
    if (!sent)
        co_return;
    std::optional<QString> text;
    // The server's own message, when the data is an object holding one, replaces the default sent
    // notice.
    if (sent->data && sent->data->is_object())
        text = json::lenientString(*sent->data, "message");
    showNotice(text.value_or(L10n::tr(QStringLiteral("friend_request_sent"))));
    // Reloading refreshes the friends and the pending requests after the send.
    co_await _loadFriends();
}

// Requests a user already known by id. The refusal check runs before any dialog opens. The message
// field is prefilled with a greeting built from the current user.
QCoro::Task<> ContactsTab::_addFriend(QString userId, QString name)
{
    if (refusedLocally(userId))
        co_return;
    const PromptOptions options = requestDialog(
        { messageField(friendRequestGreeting(m_context.store->account->currentUser())) },
        L10n::tr(QStringLiteral("request_to")) + QLatin1Char(' ') + name);
    const StillShown shown(this);
    const std::optional<PromptAnswer> answer = co_await PromptDialog::ask(this, options);
    if (!answer || answer->extra || !shown)
        co_return;
    ApiService *api = m_context.server->api;
    const std::optional<QString> message = friendRequestMessage(answer->text());
    // Here serverStep carries a success text naming the user, instead of reading a message from
    // the reply as _doRequestFriend does.
    QCoro::Task<std::optional<ApiResponse>> sending
        = serverStep(this, api->requestFriend(userId, message),
            { .place = QStringLiteral("ContactsTab._addFriend"),
                .failure = QStringLiteral("发送失败"),
                .success = L10n::tr(QStringLiteral("request_sent_to")) + QLatin1Char(' ') + name });
    if (!co_await std::move(sending))
        co_return;
    co_await _loadFriends();
}

// Waits until the pushed new-friends page is done, then reloads, so any change made there reaches
// the list. The reload is skipped if the tab went away.
QCoro::Task<> ContactsTab::openNewFriends()
{
    const StillShown shown(this);
    co_await m_context.program->navigator->push(buildPage(m_context, Route::NewFriends));
    if (shown)
        co_await _loadFriends();
}

// Builds five rows whose ids are MenuEntry values and runs the chosen action on the friend as
// passed in, a copy taken when the menu opened.
QCoro::Task<> ContactsTab::openFriendMenu(FriendModel friendModel)
{
    const auto icon = [this](KitIcon kind, IconRole role = IconRole::Normal) {
        return kitIcon(kind, role, this);
    };
    SheetOptions options;
    SheetRow remark { int(MenuEntry::RemarkAndTags),
        L10n::tr(QStringLiteral("set_remark_and_tags")) };
    remark.icon = icon(KitIcon::Edit);
    remark.objectName = QStringLiteral("remarkEntry");
    // The star row's label and icon colour follow the current state: a starred friend gets an
    // accent icon and the unstar label, any other friend a muted icon and the star label.
    SheetRow star { int(MenuEntry::Star),
        L10n::tr(friendModel.isStarred ? QStringLiteral("unstar_friend")
                                       : QStringLiteral("star_friend")) };
    star.icon = icon(KitIcon::Star, friendModel.isStarred ? IconRole::Accent : IconRole::Muted);
    star.objectName = QStringLiteral("starEntry");
    SheetRow message { int(MenuEntry::SendMessage), L10n::tr(QStringLiteral("send_message")) };
    message.icon = icon(KitIcon::ChatBubble);
    message.objectName = QStringLiteral("sendMessageEntry");
    SheetRow group { int(MenuEntry::Group), L10n::tr(QStringLiteral("set_group")) };
    group.icon = icon(KitIcon::People);
    group.objectName = QStringLiteral("groupEntry");
    SheetRow remove { int(MenuEntry::Delete), L10n::tr(QStringLiteral("delete_friend")) };
    remove.icon = icon(KitIcon::PersonRemove, IconRole::Danger);
    remove.danger = true;
    remove.objectName = QStringLiteral("deleteEntry");
    options.rows = { remark, star, message, group, remove };

    const StillShown shown(this);
    const std::optional<QVariant> chosen = co_await BottomSheet::choose(this, options);
    if (!chosen || !shown)
        co_return;
    // The chosen value is the row id. A dismissed sheet gives none and nothing runs.
    switch (MenuEntry(chosen->toInt())) {
    case MenuEntry::RemarkAndTags:
        co_await _setRemarkAndTags(friendModel);
        break;
    case MenuEntry::Star:
        co_await _toggleStar(friendModel);
        break;
    case MenuEntry::SendMessage:
        co_await _startChat(friendModel.id, friendDisplayName(friendModel));
        break;
    case MenuEntry::Group:
        co_await _setGroup(friendModel);
        break;
    case MenuEntry::Delete:
        co_await _deleteFriend(friendModel);
        break;
    }
}

// Passes the remark and the tags but no star value, so _doSetFriendNote leaves the star as it is.
QCoro::Task<> ContactsTab::_setRemarkAndTags(FriendModel friendModel)
{
    const StillShown shown(this);
    const std::optional<FriendNote> note = co_await FriendNoteDialog::ask(this, friendModel);
    if (!note || !shown)
        co_return;
    const std::optional<QString> remark = note->remark;
    const std::optional<QStringList> tags = note->tags;
    co_await _doSetFriendNote(friendModel, remark, tags, std::nullopt);
}

// Sends only the inverted star flag, for example false for a starred friend, and leaves the remark
// and the tags unchanged.
QCoro::Task<> ContactsTab::_toggleStar(FriendModel friendModel)
{
    const std::optional<bool> starred = !friendModel.isStarred;
    co_await _doSetFriendNote(friendModel, std::nullopt, std::nullopt, starred);
}

// Each argument that is none leaves that field of the held friend untouched.
QCoro::Task<> ContactsTab::_doSetFriendNote(FriendModel friendModel, std::optional<QString> remark,
    std::optional<QStringList> tags, std::optional<bool> isStarred)
{
    ApiService *api = m_context.server->api;
    QCoro::Task<std::optional<ApiResponse>> saving
        = serverStep(this, api->setFriendNote(friendModel.friendId, isStarred, remark, tags),
            { .place = QStringLiteral("ContactsTab._doSetFriendNote"),
                .failure = L10n::tr(QStringLiteral("failed")) });
    if (!co_await std::move(saving))
        co_return;
    // On success, the held friend with the same friendship id is patched from its current copy
    // rather than from the argument, so changes made since the menu opened survive. An empty
    // remark is stored as none. When the friend is no longer in the list, a full reload follows
    // instead.
    for (const FriendModel &current : std::as_const(m_friends)) {
        if (current.friendId != friendModel.friendId)
            continue;
        FriendModel changed = current;
        if (remark)
            changed.remark = remark->isEmpty() ? std::nullopt : remark;
        if (tags)
            changed.tags = *tags;
        if (isStarred)
            changed.isStarred = *isStarred;
        replaceFriend(changed);
        co_return;
    }
    co_await _loadFriends();
}

QCoro::Task<> ContactsTab::_setGroup(FriendModel friendModel)
{
    PromptField field;
    field.hint = L10n::tr(QStringLiteral("group_name_hint"));
    field.prefill = friendModel.groupName.value_or(QString());
    field.bound = ServerBounds::kName;
    const StillShown shown(this);
    // Saving an empty name clears the group.
    QCoro::Task<std::optional<QString>> asking = PromptDialog::askText(
        this, L10n::tr(QStringLiteral("set_group")), field, {}, L10n::tr(QStringLiteral("save")));
    const std::optional<QString> name = co_await std::move(asking);
    if (!name || !shown)
        co_return;
    co_await _doSetGroup(friendModel, *name);
}

// An empty name becomes none both in the request and in the held friend.
QCoro::Task<> ContactsTab::_doSetGroup(FriendModel friendModel, QString name)
{
    ApiService *api = m_context.server->api;
    const std::optional<QString> group
        = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    QCoro::Task<std::optional<ApiResponse>> saving
        = serverStep(this, api->setFriendGroup(friendModel.friendId, group),
            { .place = QStringLiteral("ContactsTab._doSetGroup"),
                .failure = L10n::tr(QStringLiteral("failed")),
                .success = L10n::tr(QStringLiteral("success")) });
    if (!co_await std::move(saving))
        co_return;
    // A friend a reload has meanwhile removed stays removed; the change is still confirmed.
    for (const FriendModel &current : std::as_const(m_friends)) {
        if (current.friendId == friendModel.friendId) {
            FriendModel changed = current;
            changed.groupName = group;
            replaceFriend(changed);
            break;
        }
    }
}

// Asks for a destructive confirmation naming the friend. Dismissal or refusal ends the step with
// nothing sent.
QCoro::Task<> ContactsTab::_deleteFriend(FriendModel friendModel)
{
    ConfirmOptions options;
    options.title = L10n::tr(QStringLiteral("delete_friend"));
    options.text = L10n::tr(QStringLiteral("delete_friend_q")) + QLatin1Char(' ')
        + friendDisplayName(friendModel) + QStringLiteral("？");
    options.confirmText = L10n::tr(QStringLiteral("confirm"));
    options.destructive = true;
    const StillShown shown(this);
    const std::optional<bool> confirmed = co_await ConfirmDialog::ask(this, options);
    if (!confirmed || !*confirmed || !shown)
        co_return;
    ServerStep step { .place = QStringLiteral("ContactsTab._deleteFriend"),
        .failure = QStringLiteral("删除失败"),
        .success = QStringLiteral("已删除") };
    QCoro::Task<std::optional<ApiResponse>> deleting = serverStep(
        this, m_context.server->api->deleteFriend(friendModel.friendId), std::move(step));
    // The reload runs after the delete whether it succeeded or failed, detached so this task ends
    // at once. It is skipped when the tab went away.
    co_await std::move(deleting);
    if (shown)
        startDetached(_loadFriends(), QStringLiteral("ContactsTab._loadFriends"));
}

// Matches by friendId and redraws through showFriends only when a friend was replaced. On false
// the list and the view stay as they were.
bool ContactsTab::replaceFriend(const FriendModel &changed)
{
    for (FriendModel &current : m_friends) {
        if (current.friendId == changed.friendId) {
            current = changed;
            showFriends();
            return true;
        }
    }
    return false;
}

} // namespace veyra
