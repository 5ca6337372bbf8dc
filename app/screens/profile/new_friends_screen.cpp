/*
 * Lists the friend requests waiting for the signed-in user and sends the accept or reject chosen
 * on a row. The constructor wires clicks on a row's action buttons to _handle, draws the rows it
 * already holds, then starts _load. _load asks the server for the pending requests, replaces
 * _requests only on a usable answer and redraws with the load marked ended, even after an error.
 * _handle sends one decision through serverStepOutcome and, when the server was reached, runs
 * _load again so the rows follow the server.
 */
#include "screens/profile/new_friends_screen.h"

#include "l10n.h"
#include "screens/page/server_step.h"
#include "screens/root/server_access.h"
#include "services/api_service.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "widgets/kit_icons.h"
#include "widgets/list/list_row.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/notice_host.h"

namespace veyra {

namespace {

// Prefix for the names under which detached tasks and errors are reported.
const QString kNewFriendsScreenPlace = QStringLiteral("NewFriendsScreen");
// Action ids shared by rowOf and the click handler; any action whose id is not kAccept is sent as
// a rejection.
const QString kAccept = QStringLiteral("accept");
const QString kReject = QStringLiteral("reject");

} // namespace

NewFriendsScreen::NewFriendsScreen(const ScreenContext &context)
    : RowListPage(context,
        Recipe { .name = QStringLiteral("newFriends"),
            .titleKey = QStringLiteral("new_requests"),
            .emptyIcon = KitIcon::PersonAdd,
            .emptyText = QStringLiteral("暂无新的朋友"),
            .backResult = true })
{
    connect(listView(), &PaintedListView::partClicked, this,
        [this](const QModelIndex &index, const RowPart &part) {
            // Clicks on the avatar, text or other non-action parts of a row do nothing.
            if (part.kind != RowPart::Kind::Action)
                return;
            // rowOf sets each row's key to the request id, so the key at the clicked row names the
            // request to decide.
            const QString id = rowModel().keyAt(index.row());
            startDetached(_handle(id, part.id == kAccept),
                kNewFriendsScreenPlace + QStringLiteral("._handle"));
        });
    // Rows are drawn before the first load, with loadEnded left false.
    showState();
    startDetached(_load(), kNewFriendsScreenPlace + QStringLiteral("._load"));
}

ListRow NewFriendsScreen::rowOf(const PendingFriendModel &request)
{
    const ContactModel &requester = request.requester;
    const QString name = requester.nickname.value_or(requester.loginId);
    ListRow row;
    row.key = request.id;
    row.avatarName = name;
    row.title = name;
    // A missing message and an empty one both fall back to the fixed line.
    row.subtitle = request.message && !request.message->isEmpty() ? *request.message
                                                                  : QStringLiteral("请求加为好友");
    row.actions
        = { ListRowAction { kAccept, KitIcon::Check }, ListRowAction { kReject, KitIcon::Close } };
    return row;
}

void NewFriendsScreen::showState(bool loadEnded)
{
    QList<ListRow> rows;
    for (const PendingFriendModel &request : _requests)
        rows.append(rowOf(request));
    showRows(rows, loadEnded);
}

QCoro::Task<> NewFriendsScreen::_load()
{
    const ScreenContext context = m_context;
    // shown is checked after every await so a page that has gone away is not touched.
    const StillShown shown(this, m_loads);
    try {
        QCoro::Task<ApiResponse> asking = context.server->api->pendingFriends();
        const ApiResponse answer = co_await std::move(asking);
        if (!shown)
            co_return;
        // Only a successful answer holding an array replaces the list; any other answer keeps the
        // requests already shown.
        if (answer.isSuccess() && answer.data && answer.data->is_array()) {
            QList<PendingFriendModel> requests;
            // The new list is built whole and swapped in, so a partly read answer never mixes with
            // the old one.
            for (const Json &item : *answer.data)
                requests.append(PendingFriendModel::fromJson(item));
            _requests = requests;
        }
    } catch (const std::exception &error) {
        if (!shown)
            co_return;
        // After the error is reported and noticed, control still falls through to the redraw
        // below.
        reportError(kNewFriendsScreenPlace + QStringLiteral("._load"), error);
        showPageNotice(this, networkErrorText(error));
    }
    // Reached on success, on an unusable answer and after a reported error, so the page always
    // leaves its loading state here.
    showState(true);
}

QCoro::Task<> NewFriendsScreen::_handle(QString requestId, bool accept)
{
    const ScreenContext context = m_context;
    // The flag picks the server call; both take the request id.
    QCoro::Task<ApiResponse> decision = accept ? context.server->api->acceptFriend(requestId)
                                               : context.server->api->rejectFriend(requestId);
    // The place and the failure and success texts go to serverStepOutcome.
    QCoro::Task<std::optional<ServerOutcome>> asking
        = serverStepOutcome(this, StillShown(this), std::move(decision),
            { .place = kNewFriendsScreenPlace + QStringLiteral("._handle"),
                .failure = L10n::tr(QStringLiteral("failed")),
                .success
                = L10n::tr(accept ? QStringLiteral("accepted") : QStringLiteral("rejected")) });
    // An empty outcome, or one marked unreached, leaves the list as it stands.
    const std::optional<ServerOutcome> outcome = co_await std::move(asking);
    // Whatever the server answered, the list comes again to show what it now holds.
    if (outcome && !outcome->unreached)
        co_await _load();
}

} // namespace veyra
