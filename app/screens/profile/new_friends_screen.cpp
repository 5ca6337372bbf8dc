#include "screens/profile/new_friends_screen.h"

#include "l10n.h"
#include "screens/profile/profile_page_parts.h"
#include "services/api_service.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/empty_state.h"
#include "widgets/kit_icons.h"
#include "widgets/list/list_row.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/look_follower.h"
#include "widgets/spinner.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace veyra {

namespace {

const QString kNewFriendsScreenPlace = QStringLiteral("NewFriendsScreen");
const QString kAccept = QStringLiteral("accept");
const QString kReject = QStringLiteral("reject");

} // namespace

NewFriendsScreen::NewFriendsScreen(const ScreenContext &context)
    : m_context(context)
    , m_bar(new AppBar)
    , m_body(new QStackedWidget)
    , m_model(new ListRowModel(this))
    , m_list(new PaintedListView)
    , m_empty(new EmptyState(KitIcon::PersonAdd, QStringLiteral("暂无新的朋友")))
{
    setObjectName(QStringLiteral("newFriendsScreen"));
    VeyTheme::setRole(this, VeyRole::Page);
    setAttribute(Qt::WA_StyledBackground);
    connect(m_bar, &AppBar::backRequested, this, [this] { closePage(this, true); });

    auto *spinnerPage = centredSpinnerPage(QStringLiteral("newFriendsSpinner"));
    auto *delegate = new ListRowDelegate(m_list);
    delegate->watch(m_model);
    m_list->setObjectName(QStringLiteral("newFriendsList"));
    m_list->setModel(m_model);
    m_list->setDelegate(delegate);
    m_empty->setObjectName(QStringLiteral("newFriendsEmpty"));
    m_body->addWidget(spinnerPage);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_body, 1);

    connect(m_list, &PaintedListView::partClicked, this,
        [this](const QModelIndex &index, const RowPart &part) {
            if (part.kind != RowPart::Kind::Action)
                return;
            const QString id = m_model->keyAt(index.row());
            startDetached(_handle(id, part.id == kAccept),
                kNewFriendsScreenPlace + QStringLiteral("._handle"));
        });
    LookFollower::follow(this, {}, [this] { retranslate(); });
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
    row.subtitle = request.message && !request.message->isEmpty() ? *request.message
                                                                  : QStringLiteral("请求加为好友");
    row.actions
        = { ListRowAction { kAccept, KitIcon::Check }, ListRowAction { kReject, KitIcon::Close } };
    return row;
}

void NewFriendsScreen::retranslate()
{
    m_bar->setTitle(L10n::tr(QStringLiteral("new_requests")));
}

void NewFriendsScreen::showState()
{
    QList<ListRow> rows;
    for (const PendingFriendModel &request : _requests)
        rows.append(rowOf(request));
    m_model->setRows(rows);
    if (_loading)
        m_body->setCurrentIndex(0);
    else
        m_body->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
}

QCoro::Task<> NewFriendsScreen::_load()
{
    const ScreenContext context = m_context;
    const StillShown shown(this, m_loads);
    try {
        QCoro::Task<ApiResponse> asking = context.api->pendingFriends();
        const ApiResponse answer = co_await std::move(asking);
        if (!shown)
            co_return;
        if (answer.isSuccess() && answer.data && answer.data->is_array()) {
            QList<PendingFriendModel> requests;
            for (const Json &item : *answer.data)
                requests.append(PendingFriendModel::fromJson(item));
            _requests = requests;
        }
    } catch (const std::exception &error) {
        if (!shown)
            co_return;
        reportError(kNewFriendsScreenPlace + QStringLiteral("._load"), error);
        showPageNotice(this, networkErrorText(error));
    }
    _loading = false;
    showState();
}

QCoro::Task<> NewFriendsScreen::_handle(QString requestId, bool accept)
{
    const ScreenContext context = m_context;
    const StillShown shown(this);
    QCoro::Task<ApiResponse> decision
        = accept ? context.api->acceptFriend(requestId) : context.api->rejectFriend(requestId);
    QCoro::Task<std::optional<ApiResponse>> asking
        = askServer(this, std::move(decision), kNewFriendsScreenPlace + QStringLiteral("._handle"));
    const std::optional<ApiResponse> answered = co_await std::move(asking);
    if (!answered)
        co_return;
    const ApiResponse &response = *answered;
    if (!shown)
        co_return;
    if (response.isSuccess())
        showPageNotice(
            this, L10n::tr(accept ? QStringLiteral("accepted") : QStringLiteral("rejected")));
    else
        showPageNotice(this, response.errorOr(L10n::tr(QStringLiteral("failed"))));
    co_await _load();
}

} // namespace veyra
