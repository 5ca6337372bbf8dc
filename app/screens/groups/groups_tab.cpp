/*
 * Shows the user's group conversations from the conversation store as a painted list, with a join
 * entry above it and a floating create button over it. showGroups() rebuilds the rows whenever the
 * store reports a change, and a row click opens the chat while its "more" action opens the group's
 * info page. Joining and creating run as coroutines that copy the context first, wait on dialogs
 * and the server, and then ask the store to refresh its conversations; the list follows through
 * the store's change signal.
 */
#include "screens/groups/groups_tab.h"

#include "l10n.h"
#include "providers/conversation_store.h"
#include "screens/groups/join_group_dialog.h"
#include "screens/page/conversation_list_states.h"
#include "screens/page/server_step.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "services/server_bounds.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/empty_state.h"
#include "widgets/kit_icons.h"
#include "widgets/list/list_row.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/prompt_dialog.h"
#include "widgets/section_card.h"
#include "widgets/settings_row.h"
#include "widgets/still_shown.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// The action id shown on every row and looked for in partClicked.
const QString kMoreAction = QStringLiteral("more");

} // namespace

GroupsTab::GroupsTab(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_joinEntry(new SettingsRow(QString(), SettingsRow::Trailing::Chevron))
    , m_body(new ConversationListStates(context.store->conversations, QStringLiteral("groups")))
    , m_model(new ListRowModel(this))
    , m_list(new PaintedListView)
    , m_empty(m_body->addEmpty(KitIcon::People, QString(), QStringLiteral("groupsEmpty")))
    , m_create(new QPushButton(this))
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    setObjectName(QStringLiteral("groupsTab"));
    VeyTheme::setRole(this, VeyRole::Page);
    m_joinEntry->setObjectName(QStringLiteral("joinGroupEntry"));
    m_joinEntry->setIcon(KitIcon::GroupAdd);
    auto *joinCard = new SectionCard;
    joinCard->setObjectName(QStringLiteral("joinGroupCard"));
    joinCard->addRow(m_joinEntry);

    auto *delegate = new ListRowDelegate(*context.media->pictures, m_list);
    delegate->watch(m_model);
    m_list->setObjectName(QStringLiteral("groupList"));
    m_list->setModel(m_model);
    m_list->setDelegate(delegate);
    m_body->addContent(m_list);

    m_create->setObjectName(QStringLiteral("createGroupButton"));
    VeyTheme::setRole(m_create, VeyRole::FloatingButton);

    auto *layout = new QVBoxLayout(this);
    const int gap = int(metrics.compactGap);
    layout->setContentsMargins(0, gap, 0, 0);
    layout->setSpacing(gap);
    auto *entryRow = new QHBoxLayout;
    entryRow->setContentsMargins(gap, 0, gap, 0);
    entryRow->addWidget(joinCard);
    layout->addLayout(entryRow);
    // Stretch 1 gives the list body all the height the join card leaves.
    layout->addWidget(m_body, 1);

    connect(m_joinEntry, &SettingsRow::clicked, this, [this] {
        startDetached(_joinGroupDialog(), QStringLiteral("GroupsTab._joinGroupDialog"));
    });
    connect(m_create, &QPushButton::clicked, this,
        [this] { startDetached(_createGroup(), QStringLiteral("GroupsTab._createGroup")); });
    connect(m_list, &PaintedListView::rowClicked, this, [this](const QModelIndex &index) {
        const ListRow &row = m_model->rowAt(index.row());
        openChat(row.key, row.title);
    });
    connect(m_list, &PaintedListView::partClicked, this,
        [this](const QModelIndex &index, const RowPart &part) {
            const ListRow &row = m_model->rowAt(index.row());
            // Only the action part with the "more" id opens the group's info page; every other
            // part opens the chat, as a row click does.
            if (part.kind == RowPart::Kind::Action && part.id == kMoreAction)
                pushPage(m_context, Route::GroupInfo,
                    { { QStringLiteral("chatId"), row.key },
                        { QStringLiteral("name"), row.title } });
            else
                openChat(row.key, row.title);
        });
    connect(m_context.store->conversations, &ConversationStore::conversationsChanged, this,
        &GroupsTab::showGroups);
    // Fills the list once at construction; later fills come from the signal above.
    showGroups();
    followLook(this, &GroupsTab::applyLook, &GroupsTab::retranslate);
}

void GroupsTab::applyLook()
{
    m_create->setIcon(kitIcon(KitIcon::Plus, IconRole::OnAccent, m_create));
    const double side = VeyTheme::of(this)->floatingButton.size;
    m_create->setFixedSize(int(side), int(side));
    // The icon is half the button's side: a side of 56 gives a 28 by 28 icon.
    m_create->setIconSize(QSize(int(side / 2), int(side / 2)));
    placeCreateButton();
}

void GroupsTab::retranslate()
{
    m_joinEntry->setTitle(L10n::tr(QStringLiteral("join_group")));
    m_joinEntry->setSubtitle(L10n::tr(QStringLiteral("join_group_hint")));
    m_empty->setText(
        L10n::tr(QStringLiteral("n076")) + QLatin1Char('\n') + L10n::tr(QStringLiteral("n059")));
    m_create->setToolTip(L10n::tr(QStringLiteral("create_group")));
}

void GroupsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCreateButton();
}

void GroupsTab::placeCreateButton()
{
    const int margin = int(VeyKitMetrics::standard().pageGap);
    // Bottom-right corner, inset by pageGap: a 400 wide tab with a 56 button and gap 16 puts it at
    // x 328. raise() keeps it above the list.
    m_create->move(width() - m_create->width() - margin, height() - m_create->height() - margin);
    m_create->raise();
}

void GroupsTab::showGroups()
{
    QList<ListRow> rows;
    for (const ConversationModel &conversation : m_context.store->conversations->list()) {
        if (conversation.type != QLatin1String("group"))
            continue;
        ListRow row;
        row.key = conversation.chatId;
        row.avatarName = conversation.title;
        row.title = conversation.title;
        row.actions = { ListRowAction { kMoreAction, KitIcon::MoreHorizontal } };
        rows.append(row);
    }
    m_model->setRows(rows);
    // The body is told whether any group row exists.
    m_body->follow(!rows.isEmpty());
}

void GroupsTab::openChat(const QString &chatId, const QString &title)
{
    pushPage(m_context, Route::Chat,
        { { QStringLiteral("chatId"), chatId }, { QStringLiteral("title"), title } });
}

QCoro::Task<> GroupsTab::_joinGroupDialog()
{
    // The context outlives every page; this tab may not outlive the waits.
    const ScreenContext context = m_context;
    const StillShown shown(this);
    const std::optional<QString> answer = co_await JoinGroupDialog::ask(this);
    // Nothing happens if the dialog was dismissed or the tab has gone.
    if (!shown || !answer)
        co_return;
    // The scan marker opens the QR scanner instead; only a result that converts to true refreshes
    // the conversations. This branch uses only the copied context, so it does not check the tab
    // again.
    if (*answer == JoinGroupDialog::kScanMarker) {
        QCoro::Task<QVariant> scanner
            = context.program->navigator->push(buildPage(context, Route::QrScan));
        const QVariant scanned = co_await std::move(scanner);
        if (scanned.toBool())
            co_await context.store->conversations->refreshConversations();
        co_return;
    }
    // An empty code is ignored without a request.
    if (answer->isEmpty())
        co_return;

    QCoro::Task<std::optional<ApiResponse>> joining
        = serverStep(this, shown, context.server->api->joinGroup(*answer),
            { .place = QStringLiteral("GroupsTab._joinGroupDialog"),
                .failure = L10n::tr(QStringLiteral("group_no_invalid")),
                .errorLook = true });
    const std::optional<ApiResponse> response = co_await std::move(joining);
    // An empty result means the join failed; serverStep was given the failure text.
    if (!response)
        co_return;
    co_await context.store->conversations->refreshConversations();
    // The refresh is a wait too, so the tab is checked again before the notice uses it.
    if (!shown)
        co_return;
    // Data that is not an object counts as an empty object, so the name falls back to the
    // join_group text and there is no chat id.
    const Json data
        = response->data && response->data->is_object() ? *response->data : Json::object();
    const std::optional<QString> chatId = json::lenientString(data, "chat_id");
    const QString name
        = json::lenientString(data, "name").value_or(L10n::tr(QStringLiteral("join_group")));
    const auto flag = data.find("already_member");
    // Only a JSON boolean true counts; a string or number leaves it false and the notice uses the
    // joined text.
    const bool alreadyMember = flag != data.end() && flag->is_boolean() && flag->get<bool>();
    const QString key
        = alreadyMember ? QStringLiteral("already_in_group") : QStringLiteral("joined_group");
    NoticeHost::of(this)->showNotice(L10n::tr(key) + QStringLiteral(": ") + name);
    // Without a chat id the user only sees the notice.
    if (!chatId)
        co_return;
    QCoro::Task<QVariant> chat = context.program->navigator->push(buildPage(context, Route::Chat,
        { { QStringLiteral("chatId"), *chatId }, { QStringLiteral("title"), name } }));
    co_await std::move(chat);
    // Refreshed again once the chat page has been closed.
    co_await context.store->conversations->refreshConversations();
}

QCoro::Task<> GroupsTab::_createGroup()
{
    const ScreenContext context = m_context;
    const StillShown shown(this);
    PromptField field;
    field.hint = QStringLiteral("群聊名称");
    field.bound = ServerBounds::kGroupName;
    PromptOptions options;
    options.title = L10n::tr(QStringLiteral("create_group"));
    options.fields = { field };
    options.confirmText = L10n::tr(QStringLiteral("n077"));
    // A blank name is refused by the dialog itself, which then stays open.
    const std::optional<PromptAnswer> answer = co_await PromptDialog::ask(this, options);
    if (!shown || !answer)
        co_return;
    // Trimmed before sending; the dialog has already refused a blank name.
    const QString name = answer->text().trimmed();
    const QStringList noMembers;
    // Created with an empty member list; the answer is awaited only so the refresh comes after it.
    QCoro::Task<ApiResponse> creation = context.server->api->createGroup(name, noMembers);
    // Nothing is shown whatever the answer: the refreshed list holds the group or lacks it.
    co_await std::move(creation);
    co_await context.store->conversations->refreshConversations();
}

} // namespace veyra
