/*
 * The admin console screen: a page frame whose tab bar switches six stacked views (statistics,
 * users, messages, reports, configuration, content tools), shown only while the current account is
 * a superadmin. Each build* method makes its tab's widgets once in the constructor, and the
 * matching _build* method refills them from the cached m_stats, m_users, m_messages, m_reports and
 * m_config. _loadAll replaces those caches from five concurrent server calls, then refreshes every
 * tab and the frame. Row actions (user menu, message delete, report handling) ask the server and
 * then await _loadAll again, so all tabs reflect the change. Most coroutines hold a StillShown
 * guard and stop if the screen went away while they waited.
 */
#include "screens/admin/admin_screen.h"

#include "l10n.h"
#include "providers/account_state.h"
#include "screens/admin/admin_dialogs.h"
#include "screens/admin/admin_look.h"
#include "screens/admin/admin_outcome_view.h"
#include "screens/admin/admin_values.h"
#include "screens/admin/console_row.h"
#include "screens/page/page_frame.h"
#include "screens/page/server_step.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "services/api_service.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "widgets/app_bar.h"
#include "widgets/avatar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls/popup_menu.h"
#include "widgets/controls/tab_bar.h"
#include "widgets/empty_state.h"
#include "widgets/kit_look.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/section_card.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"
#include "widgets/still_shown.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// One card of the statistics tab: key is looked up in the stats answer and also names the card's
// widgets and its entry in m_statValues; label is the text shown beside the value.
struct StatCard
{
    const char *key;
    const char *label;
};

// Both buildStats and _buildStats walk this table, so its order is the card order and a new entry
// gets both a card and its refresh.
constexpr StatCard kStatCards[] = {
    { "users", "用户总数" },
    { "bots", "Bot 数量" },
    { "messages", "消息总数" },
    { "reports", "举报总数" },
    { "disabled_users", "禁用用户" },
};

// One row of the content-tools tab; video matters only for Route::AdminMedia, where it becomes the
// isVideo argument.
struct ToolRow
{
    KitIcon icon;
    const char *title;
    const char *subtitle;
    Route route;
    bool video = false;
};

// Six rows: buildContentTools puts the first five in the first section card and the sixth in the
// second.
constexpr ToolRow kToolRows[] = {
    { KitIcon::Forum, "聊天管理", "查看会话与消息记录", Route::AdminChats },
    { KitIcon::VideoCamera, "视频管理", "检索、溯源与归档视频", Route::AdminMedia, true },
    { KitIcon::Picture, "图片管理", "检索、溯源与归档图片", Route::AdminMedia },
    { KitIcon::GlobeSearch, "图片溯源", "按媒体 URL 查询引用位置", Route::AdminMediaTraces },
    { KitIcon::Archive, "媒体归档", "批量归档文件并隐藏关联消息", Route::AdminMediaDelete },
    { KitIcon::Insights, "AI 洞察上报", "上报契约事件并查看接收回执", Route::AdminInsights },
};

// The refusal, or the failure to reach the server, is told in the dialog that asked.
QCoro::Task<std::optional<QString>> createdOrWhyNot(ApiService *api, AdminNewUser user)
{
    // Creating the task starts the request; the place and failure text go to serverOutcome with
    // it.
    QCoro::Task<ServerOutcome> asking
        = serverOutcome(api->adminCreateUser(user.loginId, user.nickname, user.password),
            { .place = QStringLiteral("AdminScreen._createUser"),
                .failure = QStringLiteral("创建失败") });
    const ServerOutcome outcome = co_await std::move(asking);
    // An empty optional means the user was created; any other outcome hands back outcome.failure.
    if (outcome.answer)
        co_return std::nullopt;
    co_return outcome.failure;
}

QString displayName(const UserModel &user)
{
    // A present but empty nickname is still used, since value_or checks only presence, not
    // content.
    return user.nickname.value_or(user.loginId);
}

// Rows need distinct keys; a repeated id falls back to its place.
QString uniqueKey(QSet<QString> &taken, const QString &id, qsizetype index)
{
    QString key = id.isEmpty() || taken.contains(id) ? QStringLiteral("\u0001%1").arg(index) : id;
    taken.insert(key);
    return key;
}

// The body of a successful answer, else none.
std::optional<Json> bodyOf(const ApiResponse &response)
{
    // A failed answer and a successful one without data both give nullopt, so callers test a
    // single optional.
    if (!response.isSuccess() || !response.data)
        return std::nullopt;
    return response.data;
}

} // namespace

AdminScreen::AdminScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_tabBar(new TabBar)
    , m_tabs(new QStackedWidget)
    , m_userRows(new ConsoleRowModel(this))
    , m_messageRows(new ConsoleRowModel(this))
    , m_reportRows(new ConsoleRowModel(this))
{
    setObjectName(QStringLiteral("adminScreen"));
    m_frame = new PageFrame(this, L10n::tr(QStringLiteral("admin")));
    AppBar *bar = m_frame->bar();
    m_refresh
        = bar->addAction(KitIcon::Refresh, QStringLiteral("刷新"), QStringLiteral("refreshButton"));
    m_tabBar->setObjectName(QStringLiteral("adminTabs"));
    // These titles must stay in the same order as the addWidget calls below, because
    // currentChanged passes the tab index straight to the stack.
    for (const char *title : { "统计", "用户", "消息", "举报", "配置", "内容管理" })
        m_tabBar->addTab(QString::fromUtf8(title));
    m_tabBar->setCurrentIndex(Stats);
    bar->setBottom(m_tabBar);

    m_tabs->setObjectName(QStringLiteral("adminTabViews"));
    m_tabs->addWidget(buildStats());
    m_tabs->addWidget(buildUsers());
    m_tabs->addWidget(buildMessages());
    m_tabs->addWidget(buildReports());
    m_tabs->addWidget(buildConfig());
    m_tabs->addWidget(buildContentTools());
    // The frame holds three views, failed, loading and content, and showView picks one.
    m_frame->addFailed(
        { .name = QStringLiteral("adminRefusalView"), .textName = QStringLiteral("adminRefusal") });
    m_frame->addLoading(QStringLiteral("adminLoading"));
    m_frame->addContent(m_tabs);

    connect(m_refresh, &QToolButton::clicked, this, &AdminScreen::reload);
    connect(m_tabBar, &TabBar::currentChanged, m_tabs, &QStackedWidget::setCurrentIndex);
    // A change of account re-checks access; for a new superadmin showView may start the first
    // load.
    connect(m_context.store->account, &AccountState::accountChanged, this, &AdminScreen::showView);
    // Runs before any load, after every build* has made the widgets _build* writes into: stat
    // cards show "0", the report and configuration tabs show their empty states.
    showData();
    showView();
}

bool AdminScreen::isSuperAdmin() const
{
    const std::optional<UserModel> &user = m_context.store->account->currentUser();
    // True only when a current user exists and that user is a superadmin.
    return user && user->isSuperAdmin();
}

void AdminScreen::reload()
{
    startDetached(_loadAll(), QStringLiteral("AdminScreen._loadAll"));
}

void AdminScreen::showView()
{
    const bool allowed = isSuperAdmin();
    // Hiding refresh and the tabs keeps anyone else from starting a load.
    m_refresh->setVisible(allowed);
    m_tabBar->setVisible(allowed);
    if (!allowed) {
        m_frame->showFailed(QStringLiteral("仅超级管理员可访问"));
        return;
    }
    if (m_loading)
        m_frame->showLoading();
    else
        m_frame->showContent();
    // The load waits for a superadmin: the page asks nothing for anyone else.
    if (!m_loadStarted)
        reload();
}

QCoro::Task<> AdminScreen::_loadAll()
{
    // Checked again because actions can await this after the account has changed.
    if (!isSuperAdmin())
        co_return;
    // Both flags are set before showView, so showView shows the loading view and does not call
    // reload back into here.
    m_loadStarted = true;
    m_loading = true;
    showView();

    const StillShown shown(this);
    ApiService *api = m_context.server->api;
    // All five are under way before the first is awaited.
    QCoro::Task<std::optional<ApiResponse>> usersCall = answerIfReached(api->adminGetUsers());
    QCoro::Task<std::optional<ApiResponse>> messagesCall = answerIfReached(api->adminGetMessages());
    QCoro::Task<std::optional<ApiResponse>> statsCall = answerIfReached(api->adminGetStats());
    QCoro::Task<std::optional<ApiResponse>> reportsCall = answerIfReached(api->adminGetReports());
    QCoro::Task<std::optional<ApiResponse>> configCall = answerIfReached(api->adminGetConfig());
    // Awaiting one by one does not serialise the requests, which are already running; the total
    // wait is about that of the slowest.
    const std::optional<ApiResponse> users = co_await std::move(usersCall);
    const std::optional<ApiResponse> messages = co_await std::move(messagesCall);
    const std::optional<ApiResponse> stats = co_await std::move(statsCall);
    const std::optional<ApiResponse> reports = co_await std::move(reportsCall);
    const std::optional<ApiResponse> config = co_await std::move(configCall);
    if (!shown)
        co_return;
    // Without every answer nothing is applied; the refresh button stays at hand.
    if (!users || !messages || !stats || !reports || !config)
        co_return;

    // A list is replaced only when the whole body decodes; a non-array body, a failed answer or
    // one bad item keeps the previous list.
    if (const std::optional<Json> body = bodyOf(*users); body && body->is_array()) {
        try {
            QList<UserModel> list;
            for (const Json &item : *body)
                list.append(UserModel::fromJson(item));
            m_users = list;
        } catch (const DecodeError &error) {
            qCWarning(lcUi) << "console users kept: the answer does not decode:" << error.what();
        }
    }
    if (const std::optional<Json> body = bodyOf(*messages); body && body->is_array()) {
        try {
            QList<MessageModel> list;
            for (const Json &item : *body)
                list.append(MessageModel::fromJson(item));
            m_messages = list;
        } catch (const DecodeError &error) {
            qCWarning(lcUi) << "console messages kept: the answer does not decode:" << error.what();
        }
    }
    // A stats body that is not an object leaves the previous stats in place.
    if (const std::optional<Json> body = bodyOf(*stats); body && body->is_object())
        m_stats = *body;
    if (const std::optional<Json> body = bodyOf(*reports); body && body->is_array()) {
        // Unlike users and messages, reports are filtered item by item: non-object entries are
        // dropped and the rest are kept.
        QList<Json> list;
        for (const Json &item : *body) {
            if (item.is_object())
                list.append(item);
        }
        m_reports = list;
    }
    if (const std::optional<Json> body = bodyOf(*config); body && body->is_object())
        m_config = *body;
    // Loading is cleared before showView so the content view replaces the loading view.
    m_loading = false;
    showData();
    showView();
}

void AdminScreen::showData()
{
    // Each _build* reads only its own cache, so the tabs are independent of one another.
    _buildStats();
    _buildUsers();
    _buildMessages();
    _buildReports();
    _buildConfig();
}

// ---- Statistics ----

QWidget *AdminScreen::buildStats()
{
    QVBoxLayout *column = nullptr;
    // adminScrollingColumn fills column through its first argument; the layouts below depend on it
    // no longer being null.
    QScrollArea *scroll = adminScrollingColumn(column, int(AdminLook::kCardSpacing));
    scroll->setObjectName(QStringLiteral("statsTab"));
    for (const StatCard &card : kStatCards) {
        const QString key = QString::fromLatin1(card.key);
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("stat_") + key);
        VeyTheme::setRole(frame, VeyRole::Card);
        auto *row = new QHBoxLayout(frame);
        auto *label = new QLabel(QString::fromUtf8(card.label));
        label->setTextFormat(Qt::PlainText);
        VeyTheme::setRole(label, VeyRole::Body);
        // Starts at "0", the same text _buildStats shows when a key is missing.
        auto *value = new QLabel(QStringLiteral("0"));
        value->setObjectName(QStringLiteral("statValue_") + key);
        value->setTextFormat(Qt::PlainText);
        LookFollower::follow(value, [value] {
            const KitLook look = KitLook::at(value);
            value->setFont(look.font(look.theme->textTheme.headlineSmall, 700));
        });
        row->addWidget(label, 1);
        row->addWidget(value);
        column->addWidget(frame);
        // Keyed by the stats key so _buildStats can find this label again.
        m_statValues.insert(key, value);
    }
    column->addStretch(1);
    return scroll;
}

void AdminScreen::_buildStats()
{
    for (const StatCard &card : kStatCards) {
        // No stats yet, a missing key or a null value all show "0"; any other value is formatted
        // by adminValueText.
        QString text = QStringLiteral("0");
        if (m_stats) {
            const auto found = m_stats->find(card.key);
            if (found != m_stats->end() && !found->is_null())
                text = adminValueText(*found);
        }
        // Every key is present because buildStats inserted one label per entry of the same table.
        m_statValues.value(QString::fromLatin1(card.key))->setText(text);
    }
}

// ---- Users ----

PaintedListView *AdminScreen::newList(ConsoleRowModel *model, const QString &objectName)
{
    auto *view = new PaintedListView;
    view->setObjectName(objectName);
    // The delegate is parented to the view and watches the same model the view shows.
    auto *delegate = new ConsoleRowDelegate(view);
    delegate->watch(model);
    view->setModel(model);
    view->setDelegate(delegate);
    return view;
}

QWidget *AdminScreen::buildUsers()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("usersTab"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *create = new QPushButton(L10n::tr(QStringLiteral("n045")));
    create->setObjectName(QStringLiteral("createUserButton"));
    LookFollower::follow(create,
        [create] { create->setIcon(kitIcon(KitIcon::PersonAdd, IconRole::OnAccent, create)); });
    auto *buttonRow = new QVBoxLayout;
    const int gap = int(VeyKitMetrics::standard().compactGap);
    buttonRow->setContentsMargins(gap, gap, gap, gap);
    buttonRow->addWidget(create);
    column->addLayout(buttonRow);
    // The model is the member m_userRows, so _buildUsers can replace rows without touching the
    // view.
    m_usersView = newList(m_userRows, QStringLiteral("usersList"));
    column->addWidget(m_usersView, 1);

    connect(create, &QPushButton::clicked, this,
        [this] { startDetached(_createUser(), QStringLiteral("AdminScreen._createUser")); });
    connect(m_usersView, &PaintedListView::partClicked, this,
        [this](const QModelIndex &index, const RowPart &part) {
            // The menu is anchored at the bottom-left of the clicked part: part.rect is relative
            // to the row, the sum is in viewport coordinates and is mapped to the view the menu
            // opens on. Example: row top-left (0, 40) and part bottom-left (300, 32) give (300,
            // 72) in the viewport.
            const QRect row = m_usersView->visualRect(index);
            const QPoint at = m_usersView->viewport()->mapTo(
                m_usersView, row.topLeft() + part.rect.bottomLeft());
            // The row number indexes m_users directly, because _buildUsers makes one row per user
            // in the same order.
            startDetached(userMenu(index.row(), at), QStringLiteral("AdminScreen.userMenu"));
        });
    return page;
}

void AdminScreen::_buildUsers()
{
    QList<ConsoleRow> rows;
    rows.reserve(m_users.size());
    QSet<QString> keys;
    // Row i always describes m_users[i]; the click handlers rely on this.
    for (qsizetype i = 0; i < m_users.size(); ++i) {
        const UserModel &user = m_users[i];
        const QString name = displayName(user);
        ConsoleRow row;
        row.key = uniqueKey(keys, user.id, i);
        row.leading = ConsoleRow::Leading::Letter;
        row.letter = Avatar::letterFor(name);
        // A disabled user's letter is drawn in the warning tone, others in the accent tone.
        row.leadingTone = user.isDisabled ? ConsoleTone::Warning : ConsoleTone::Accent;
        row.title = name;
        row.lines = { ConsoleLine {
            { ConsoleSpan { user.loginId + QStringLiteral("  ") + user.role } } } };
        // Each row carries one action, and the click handler opens the menu without checking which
        // part was hit.
        row.actions = { ConsoleAction { QStringLiteral("menu"), KitIcon::MoreVertical } };
        rows.append(row);
    }
    m_userRows->setRows(rows);
}

QCoro::Task<> AdminScreen::userMenu(int row, QPoint at)
{
    // A row past the current list does nothing.
    if (row < 0 || row >= m_users.size())
        co_return;
    // A copy, so a reload while the menu is open does not change the user acted on.
    const UserModel user = m_users.at(row);
    const StillShown shown(this);
    // The toggle item's label, icon and flag follow the user's current state; disabling carries
    // the same flag as delete, enabling does not.
    const QList<PopupMenuItem> items {
        { QStringLiteral("detail"), L10n::tr(QStringLiteral("n037")), KitIcon::Info, false, true,
            QStringLiteral("menuDetail") },
        { QStringLiteral("toggle"),
            user.isDisabled ? QStringLiteral("启用") : QStringLiteral("禁用"),
            user.isDisabled ? KitIcon::Check : KitIcon::Block, !user.isDisabled, true,
            QStringLiteral("menuToggle") },
        { QStringLiteral("delete"), L10n::tr(QStringLiteral("n046")), KitIcon::Delete, true, true,
            QStringLiteral("menuDelete") },
    };
    // The choice is the id string of the picked item; nullopt means the menu was dismissed.
    const std::optional<QVariant> choice = co_await PopupMenu::choose(m_usersView, at, items);
    if (!shown || !choice)
        co_return;
    const QString chosen = choice->toString();
    if (chosen == QLatin1String("detail"))
        co_await _viewUserDetail(user);
    else if (chosen == QLatin1String("toggle"))
        co_await _toggleDisable(user);
    else if (chosen == QLatin1String("delete"))
        co_await _deleteUser(user);
}

QCoro::Task<> AdminScreen::_createUser()
{
    const StillShown shown(this);
    ApiService *api = m_context.server->api;
    // The dialog calls createdOrWhyNot for each submission and finishes with true only once a user
    // was created.
    QCoro::Task<bool> asking = AdminDialogs::askNewUser(
        this, [api](AdminNewUser user) { return createdOrWhyNot(api, std::move(user)); });
    const bool created = co_await std::move(asking);
    if (!created || !shown)
        co_return;
    if (NoticeHost *notices = NoticeHost::of(this))
        notices->showNotice(QStringLiteral("用户创建成功"));
    // Awaited directly rather than through reload, so the refresh runs inside this task.
    co_await _loadAll();
}

QCoro::Task<> AdminScreen::_viewUserDetail(UserModel user)
{
    const StillShown shown(this);
    QCoro::Task<std::optional<ApiResponse>> asking
        = answerIfReached(m_context.server->api->adminGetUserDetail(user.id));
    const std::optional<ApiResponse> response = co_await std::move(asking);
    // No answer, or a body that is not an object, ends quietly without a dialog.
    if (!shown || !response)
        co_return;
    const std::optional<Json> body = bodyOf(*response);
    if (!body || !body->is_object())
        co_return;
    co_await AdminDialogs::showUserDetail(this, displayName(user), *body);
}

QCoro::Task<> AdminScreen::_toggleDisable(UserModel user)
{
    const StillShown shown(this);
    QCoro::Task<std::optional<ApiResponse>> asking
        = answerIfReached(m_context.server->api->adminDisableUser(user.id, !user.isDisabled));
    const std::optional<ApiResponse> response = co_await std::move(asking);
    // A failed answer ends quietly: no notice and no reload.
    if (!shown || !response || !response->isSuccess())
        co_return;
    co_await _loadAll();
}

QCoro::Task<> AdminScreen::_deleteUser(UserModel user)
{
    const StillShown shown(this);
    ConfirmOptions question {
        .title = L10n::tr(QStringLiteral("n046")),
        .text = QStringLiteral("确定要永久删除用户 ") + displayName(user)
            + QStringLiteral(" 吗？此操作不可撤销。"),
        .cancelText = L10n::tr(QStringLiteral("cancel")),
        .confirmText = L10n::tr(QStringLiteral("delete")),
        .destructive = true,
    };
    const std::optional<bool> yes = co_await ConfirmDialog::ask(this, question);
    // Only an explicit yes goes on; false and a dismissed dialog (nullopt) both stop here.
    if (!shown || yes != true)
        co_return;
    // _changeThenReload shows the failure or success text and reloads only on success.
    QCoro::Task<> changing = _changeThenReload(m_context.server->api->adminDeleteUser(user.id),
        QStringLiteral("删除失败"), QStringLiteral("用户已删除"));
    co_await std::move(changing);
}

// ---- Messages ----

QWidget *AdminScreen::buildMessages()
{
    PaintedListView *view = newList(m_messageRows, QStringLiteral("messagesList"));
    connect(view, &PaintedListView::partClicked, this,
        [this](const QModelIndex &index, const RowPart &) {
            // Only the upper bound is checked; rows from the model are never negative. The message
            // is copied into the task.
            if (index.row() < m_messages.size())
                startDetached(_deleteMessage(m_messages.at(index.row())),
                    QStringLiteral("AdminScreen._deleteMessage"));
        });
    return view;
}

void AdminScreen::_buildMessages()
{
    QList<ConsoleRow> rows;
    rows.reserve(m_messages.size());
    QSet<QString> keys;
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        const MessageModel &message = m_messages[i];
        ConsoleRow row;
        row.key = uniqueKey(keys, message.id, i);
        row.title = message.displayText();
        // Titles may wrap to two lines; recalled messages are tinted amber in both the title and
        // their recalled span.
        row.titleLines = 2;
        row.titleTone = message.isRecalled ? ConsoleTone::Amber : ConsoleTone::Text;
        ConsoleLine line;
        // Spans appear in this order: content type, bot marker, recalled marker, creation time;
        // each but the time ends with two spaces.
        line.spans.append({ message.contentType + QStringLiteral("  ") });
        if (message.isBot)
            line.spans.append({ QStringLiteral("🤖 Bot  ") });
        if (message.isRecalled)
            line.spans.append({ L10n::tr(QStringLiteral("n047")), ConsoleTone::Amber });
        if (message.createdAt)
            line.spans.append({ *message.createdAt });
        row.lines = { line };
        // One delete action per row, drawn in the warning tone.
        row.actions = { ConsoleAction {
            QStringLiteral("delete"), KitIcon::Delete, {}, ConsoleTone::Warning } };
        rows.append(row);
    }
    m_messageRows->setRows(rows);
}

QCoro::Task<> AdminScreen::_deleteMessage(MessageModel message)
{
    QCoro::Task<> changing
        = _changeThenReload(m_context.server->api->adminDeleteMessage(message.id),
            QStringLiteral("删除失败"), QStringLiteral("消息已删除"));
    co_await std::move(changing);
}

// ---- Reports ----

QWidget *AdminScreen::buildReports()
{
    // Page 0 is the empty state, page 1 the list; _buildReports picks between them.
    m_reportsStack = new QStackedWidget;
    m_reportsStack->setObjectName(QStringLiteral("reportsTab"));
    auto *empty = new EmptyState(KitIcon::ReportOff, L10n::tr(QStringLiteral("n051")));
    empty->setObjectName(QStringLiteral("reportsEmpty"));
    PaintedListView *view = newList(m_reportRows, QStringLiteral("reportsList"));
    m_reportsStack->addWidget(empty);
    m_reportsStack->addWidget(view);
    connect(view, &PaintedListView::partClicked, this,
        [this](const QModelIndex &index, const RowPart &) {
            // Same bound check as messages; the report object is copied into the task.
            if (index.row() < m_reports.size())
                startDetached(_showResolveDialog(m_reports.at(index.row())),
                    QStringLiteral("AdminScreen._showResolveDialog"));
        });
    return m_reportsStack;
}

void AdminScreen::_buildReports()
{
    QList<ConsoleRow> rows;
    rows.reserve(m_reports.size());
    QSet<QString> keys;
    for (qsizetype i = 0; i < m_reports.size(); ++i) {
        const Json &report = m_reports[i];
        const QString id = adminText(report, "id");
        const auto resolvedValue = report.find("resolved");
        // Only a real JSON true counts as resolved; a string "true" or a number 1 leaves the
        // report unresolved.
        const bool resolved = resolvedValue != report.end() && resolvedValue->is_boolean()
            && resolvedValue->get<bool>();
        ConsoleRow row;
        row.key = uniqueKey(keys, id, i);
        row.leading = ConsoleRow::Leading::Icon;
        row.icon = resolved ? KitIcon::Check : KitIcon::Report;
        row.leadingTone = resolved ? ConsoleTone::Accent : ConsoleTone::Amber;
        row.tinted = resolved;
        // Shows at most the first eight characters of the id, "-" when it is empty. Example: id
        // "abcdefghij" gives the title "举报 #abcdefgh".
        row.title = QStringLiteral("举报 #") + (id.isEmpty() ? QStringLiteral("-") : id.left(8));
        row.lines = { ConsoleLine { { ConsoleSpan {
            QStringLiteral("原因: ") + adminText(report, "reason", QStringLiteral("-")) } } } };
        // A resolved report gets a mark and no action; an unresolved one gets the handle action
        // that opens the resolve dialog.
        if (resolved) {
            row.mark = L10n::tr(QStringLiteral("n048"));
        } else {
            row.actions = { ConsoleAction { QStringLiteral("handle"), KitIcon::Report,
                L10n::tr(QStringLiteral("n049")), ConsoleTone::Accent } };
        }
        rows.append(row);
    }
    m_reportRows->setRows(rows);
    // An empty report list shows the empty state (page 0), otherwise the list (page 1).
    m_reportsStack->setCurrentIndex(rows.isEmpty() ? 0 : 1);
}

QCoro::Task<> AdminScreen::_showResolveDialog(Json report)
{
    const StillShown shown(this);
    // The dialog yields the chosen action as text, or nullopt when dismissed.
    const std::optional<QString> action = co_await AdminDialogs::askResolveAction(this, report);
    if (!shown || !action)
        co_return;
    co_await _resolveReport(report, *action);
}

QCoro::Task<> AdminScreen::_resolveReport(Json report, QString action)
{
    // The id is read as text again from the copied report and sent with the chosen action.
    QCoro::Task<> changing = _changeThenReload(
        m_context.server->api->adminResolveReport(adminText(report, "id"), action),
        QStringLiteral("处理失败"), QStringLiteral("举报已处理"));
    co_await std::move(changing);
}

// ---- Configuration ----

QWidget *AdminScreen::buildConfig()
{
    // Same layout as reports: page 0 is the empty state, page 1 the scrolling column of cards.
    m_configStack = new QStackedWidget;
    m_configStack->setObjectName(QStringLiteral("configTab"));
    auto *empty = new EmptyState(KitIcon::Settings, L10n::tr(QStringLiteral("n068")));
    empty->setObjectName(QStringLiteral("configEmpty"));
    // m_configCards is set by adminScrollingColumn and reused by every _buildConfig.
    QScrollArea *scroll = adminScrollingColumn(m_configCards, int(AdminLook::kCardSpacing));
    m_configStack->addWidget(empty);
    m_configStack->addWidget(scroll);
    return m_configStack;
}

void AdminScreen::_buildConfig()
{
    // Removes every card and the trailing stretch left by the previous build; a stretch item has
    // no widget, so only the item itself is freed.
    while (QLayoutItem *item = m_configCards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A missing or empty configuration shows the empty state, with the old cards already gone.
    if (!m_config || m_config->empty()) {
        m_configStack->setCurrentIndex(0);
        return;
    }
    int index = 0;
    // One card per top-level key in the object's iteration order; index numbers the object names
    // configCard0, configKey0, configValue0 and so on.
    for (const auto &[name, value] : m_config->items()) {
        const QString key = QString::fromStdString(name);
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("configCard%1").arg(index));
        VeyTheme::setRole(card, VeyRole::Card);
        auto *column = new QVBoxLayout(card);
        auto *keyLabel = new QLabel(key);
        keyLabel->setObjectName(QStringLiteral("configKey%1").arg(index));
        keyLabel->setTextFormat(Qt::PlainText);
        LookFollower::follow(keyLabel, [keyLabel] {
            const KitLook look = KitLook::at(keyLabel);
            keyLabel->setFont(look.font(look.theme->textTheme.bodySmall));
            QPalette palette = keyLabel->palette();
            palette.setColor(QPalette::WindowText, AdminLook::muted(look.palette()));
            keyLabel->setPalette(palette);
        });
        // adminConfigText receives the key as well as the value, so a value's text may depend on
        // its key.
        auto *valueLabel = new QLabel(adminConfigText(key, value));
        valueLabel->setObjectName(QStringLiteral("configValue%1").arg(index));
        valueLabel->setTextFormat(Qt::PlainText);
        valueLabel->setWordWrap(true);
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        VeyTheme::setRole(valueLabel, VeyRole::Body);
        column->addWidget(keyLabel);
        column->addWidget(valueLabel);
        m_configCards->addWidget(card);
        ++index;
    }
    // The stretch is added again on each build because the clearing loop removed the previous one.
    m_configCards->addStretch(1);
    m_configStack->setCurrentIndex(1);
}

// ---- Content tools ----

QWidget *AdminScreen::buildContentTools()
{
    QVBoxLayout *column = nullptr;
    QScrollArea *scroll = adminScrollingColumn(column, int(VeyKitMetrics::standard().pageGap));
    scroll->setObjectName(QStringLiteral("toolsTab"));
    auto *first = new SectionCard;
    auto *second = new SectionCard;
    // number runs from 1 to 6, naming toolRow1 to toolRow6 and choosing the section card.
    int number = 1;
    for (const ToolRow &tool : kToolRows) {
        auto *row = new SettingsRow(QString::fromUtf8(tool.title), SettingsRow::Trailing::Chevron);
        row->setObjectName(QStringLiteral("toolRow%1").arg(number));
        row->setSubtitle(QString::fromUtf8(tool.subtitle));
        row->setIcon(tool.icon);
        const Route route = tool.route;
        QVariantMap arguments;
        // The video and picture rows share Route::AdminMedia and differ only in isVideo; the
        // traces page opens with an empty initialMediaUrl.
        if (route == Route::AdminMedia)
            arguments.insert(QStringLiteral("isVideo"), tool.video);
        if (route == Route::AdminMediaTraces)
            arguments.insert(QStringLiteral("initialMediaUrl"), QString());
        // Route and arguments are captured by value, so each row keeps its own.
        connect(row, &SettingsRow::clicked, this,
            [this, route, arguments] { _openAdminPage(route, arguments); });
        (number <= 5 ? first : second)->addRow(row);
        ++number;
    }
    column->addWidget(first);
    column->addWidget(second);
    column->addStretch(1);
    return scroll;
}

void AdminScreen::_openAdminPage(Route page, const QVariantMap &arguments)
{
    pushPage(m_context, page, arguments);
}

QCoro::Task<> AdminScreen::_changeThenReload(
    QCoro::Task<ApiResponse> change, QString failure, QString success)
{
    QCoro::Task<std::optional<ApiResponse>> changing = serverStep(this, std::move(change),
        { .place = QStringLiteral("AdminScreen._changeThenReload"),
            .failure = failure,
            .success = success });
    // serverStep gives back an answer only when the change went through; only then are all tabs
    // reloaded.
    if (co_await std::move(changing))
        co_await _loadAll();
}

} // namespace veyra
