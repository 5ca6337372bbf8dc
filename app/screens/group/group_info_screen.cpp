/*
 * Shows one group's details as a page and sends every change the user makes to the server. The
 * constructor sets up a PageFrame with spinner, error-with-retry and scrolling column views, then
 * starts _load, which fetches the group info and the member list. rebuild picks one of the three
 * views from m_loading and m_error and, for content, builds every card afresh from the member
 * fields. Each row or switch starts a coroutine through start; most ask in a dialog, go through
 * serverStep, and on success call _afterChange, which refreshes the conversation list and loads
 * again. Mute and pin come from the conversation store, not from the group info, and each
 * coroutine tests StillShown after its awaits before touching members.
 */
#include "screens/group/group_info_screen.h"

#include "l10n.h"
#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "screens/group/group_metrics.h"
#include "screens/group/group_roles.h"
#include "screens/group/member_grid.h"
#include "screens/page/page_frame.h"
#include "screens/page/server_step.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "services/server_bounds.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/content_dialog.h"
#include "widgets/elided_label.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/plain_label.h"
#include "widgets/prompt_dialog.h"
#include "widgets/qr_code_view.h"
#include "widgets/section_card.h"
#include "widgets/section_header.h"
#include "widgets/settings_row.h"
#include "widgets/toggle_switch.h"
#include "widgets/whole_text_label.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace veyra {

namespace {

// The alias and the remark are written in at most this many characters as the user sees them.
constexpr int kShortTextLength = 16;
// Background of error notices in _toast, and the text color of the leave button.
const QColor kInfoErrorNotice(0xD4, 0x75, 0x6B);

// Looks up a translation by a Latin-1 key, so callers can pass plain string literals.
QString keyed(const char *key)
{
    return L10n::tr(QString::fromLatin1(key));
}

// A row of the group card: icon, label, a grey value at the right cut to one line, and a chevron
// when it reacts.
SettingsRow *valueRow(KitIcon icon, const QString &title, const QString &value, bool reacts,
    const QString &objectName)
{
    auto *row = new SettingsRow(
        title, reacts ? SettingsRow::Trailing::Chevron : SettingsRow::Trailing::None);
    row->setObjectName(objectName);
    row->setIcon(icon);
    // buildGroupCard's addRow reads this "reacts" property to decide whether to wire the click, so
    // the chevron and the click handler always agree.
    row->setProperty("reacts", reacts);
    // A row that starts nothing gets the plain arrow cursor.
    if (!reacts)
        row->setCursor(Qt::ArrowCursor);
    // An empty value adds no trailing label, so rows such as search or QR show only their chevron.
    if (!value.isEmpty()) {
        auto *label = new ElidedLabel;
        label->setObjectName(QStringLiteral("rowValue"));
        label->setText(value);
        VeyTheme::setRole(label, VeyRole::Secondary);
        row->setTrailingWidget(label);
    }
    return row;
}

// A row whose switch alone reacts. Its icon lines its label up with the card's other rows.
SettingsRow *switchRow(KitIcon icon, const QString &title, bool on, const QString &objectName)
{
    auto *row = new SettingsRow(title);
    row->setObjectName(objectName);
    row->setIcon(icon);
    row->setCursor(Qt::ArrowCursor);
    auto *toggle = new ToggleSwitch;
    // The "Switch" suffix names the toggle; buildChatCard finds it again with findChild, as the
    // row holds this one ToggleSwitch.
    toggle->setObjectName(objectName + QStringLiteral("Switch"));
    toggle->setChecked(on);
    row->setTrailingWidget(toggle);
    return row;
}

} // namespace

// m_frame is declared after m_openedName, so the frame gets the name already read from the
// arguments as its first title; reordering the declarations would read m_openedName before it is
// set.
GroupInfoScreen::GroupInfoScreen(
    const ScreenContext &context, const QVariantMap &arguments, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_chatId(arguments.value(QStringLiteral("chatId")).toString())
    , m_openedName(arguments.value(QStringLiteral("name")).toString())
    , m_frame(new PageFrame(this, m_openedName))
{
    setObjectName(QStringLiteral("groupInfoScreen"));
    m_frame->addLoading(QStringLiteral("groupInfoSpinner"));
    // The retry button on the error view starts a fresh _load, the same path reloadFailed takes.
    m_frame->addFailed({ .name = QStringLiteral("groupInfoError"),
                           .textName = QStringLiteral("groupInfoErrorText"),
                           .textRole = VeyRole::Body,
                           .retryName = QStringLiteral("groupInfoRetry"),
                           .retryText = keyed("confirm") },
        [this] { start(_load(), "GroupInfoScreen._load"); });
    m_frame->addContent(m_frame->columnScrollArea(QStringLiteral("groupInfoContent")));

    // m_loading starts true, so this first rebuild shows the spinner and the title from the
    // arguments until the load answers.
    rebuild();
    start(_load(), "GroupInfoScreen._load");
    // After the first frame, once: later loads leave the switches as the user set them.
    QTimer::singleShot(0, this, &GroupInfoScreen::readSwitchesFromStore);
}

void GroupInfoScreen::start(QCoro::Task<> task, const char *where)
{
    // Each action coroutine runs detached under a place name; the screen keeps no handle on the
    // task, which is why each coroutine guards itself with StillShown.
    startDetached(std::move(task), QString::fromLatin1(where));
}

void GroupInfoScreen::reloadFailed()
{
    // Retries only from the error view: while a load runs, or once content loaded, nothing starts,
    // so this path never starts a second overlapping load.
    if (!m_loading && m_error)
        start(_load(), "GroupInfoScreen._load");
}

QString GroupInfoScreen::myRole() const
{
    // Until the info loads, the role counts as plain member, so manager rows and the dissolve
    // button appear only after a successful load.
    return m_info ? m_info->myRole : QStringLiteral("member");
}

bool GroupInfoScreen::_isOwner() const
{
    return myRole() == QLatin1String("owner");
}

bool GroupInfoScreen::_canManage() const
{
    return GroupRoles::isManager(myRole());
}

QString GroupInfoScreen::_myId() const
{
    const std::optional<UserModel> &user = m_context.store->account->currentUser();
    // Empty when there is no current user.
    return user ? user->id : QString();
}

QString GroupInfoScreen::_name() const
{
    // The server's name once loaded and present; otherwise the name passed in when the page was
    // opened, as shown behind the spinner.
    return m_info && m_info->name ? *m_info->name : m_openedName;
}

void GroupInfoScreen::readSwitchesFromStore()
{
    // Runs from a zero-delay timer, so the page may already be gone by then.
    if (!StillShown::isStillPlaced(this))
        return;
    // The first conversation with this chat id sets both switches; with no match they keep their
    // false defaults.
    for (const ConversationModel &conversation : m_context.store->conversations->list()) {
        if (conversation.chatId == m_chatId) {
            m_muted = conversation.isMuted;
            m_pinned = conversation.isPinned;
            // During a load or on the error view the new values wait for the rebuild that ends the
            // load; rebuilding now would only show the same spinner or error.
            if (!m_loading && !m_error)
                rebuild();
            return;
        }
    }
}

QCoro::Task<> GroupInfoScreen::_load()
{
    // StillShown is tested after each await below; a page closed meanwhile returns without
    // touching members or widgets.
    const StillShown shown(this);
    if (!shown)
        co_return;
    // Clearing the error and setting loading before the rebuild swaps an error view for the
    // spinner, on a retry too.
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        QCoro::Task<ApiResponse> asking = m_context.server->api->getChatInfo(m_chatId);
        const ApiResponse info = co_await std::move(asking);
        if (!shown)
            co_return;
        // A failed or empty info answer ends the load on the error view with the server's text, or
        // the default text when it gives none.
        if (!info.isSuccess() || !info.data) {
            m_loading = false;
            m_error = info.errorOr(QStringLiteral("获取群信息失败"));
            rebuild();
            co_return;
        }
        const GroupInfoModel loaded = GroupInfoModel::fromJson(*info.data);
        QList<GroupMemberModel> members;
        QCoro::Task<ApiResponse> listing = m_context.server->api->getGroupMembers(m_chatId);
        const ApiResponse answer = co_await std::move(listing);
        // A failed member request is not an error: the page still shows, with an empty grid and a
        // count of 0.
        if (answer.isSuccess() && answer.data && answer.data->is_array()) {
            for (const Json &member : *answer.data)
                members << GroupMemberModel::fromJson(member);
            // This ranked order is the order the grid shows and the index memberClicked reports.
            members = GroupRoles::sortedByRank(members);
        }
        if (!shown)
            co_return;
        // All fields are set together after both answers, so a rebuild never mixes old info with
        // new members.
        m_info = loaded;
        m_members = members;
        // Alias, remark and the save-to-contacts switch come from the info, so each reload resets
        // them to what the server holds.
        m_myAlias = loaded.myAlias;
        m_myRemark = loaded.myRemark;
        m_savedToContacts = loaded.savedToContacts;
        m_loading = false;
        rebuild();
    } catch (const std::exception &failure) {
        // No answer, or one that cannot be read: the error view with its retry, never the
        // spinner for good.
        reportError(QStringLiteral("GroupInfoScreen._load"), failure);
        if (!shown)
            co_return;
        m_loading = false;
        m_error = QStringLiteral("获取群信息失败");
        rebuild();
    }
}

QCoro::Task<> GroupInfoScreen::_afterChange()
{
    const StillShown shown(this);
    // The conversation list is refreshed first, then the group reloads; a page closed in between
    // skips the reload.
    co_await m_context.store->conversations->refreshConversations();
    if (!shown)
        co_return;
    co_await _load();
}

QCoro::Task<> GroupInfoScreen::afterChangeOf(QPointer<GroupInfoScreen> page)
{
    // The QPointer is null once the page is destroyed, so the callback then does nothing.
    if (page)
        co_await page->_afterChange();
}

void GroupInfoScreen::_toast(const QString &text, bool error)
{
    if (!StillShown::isStillPlaced(this))
        return;
    // Without a notice host above this page the text is dropped.
    NoticeHost *notices = NoticeHost::of(this);
    if (!notices)
        return;
    NoticeOptions options;
    if (error)
        options.background = kInfoErrorNotice;
    notices->showNotice(text, options);
}

void GroupInfoScreen::rebuild()
{
    // The title is set in every state, so a renamed group shows its new name even behind the
    // spinner.
    m_frame->bar()->setTitle(_name());
    // Loading wins over error, error over content; content is built anew on each call, so every
    // row and switch shows the member fields of that moment.
    if (m_loading)
        m_frame->showLoading();
    else if (m_error)
        m_frame->showFailed(*m_error);
    else
        m_frame->showColumn(buildContent());
}

QWidget *GroupInfoScreen::buildContent()
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    // The role is read once so every card of one build agrees on the manager view.
    const bool manager = _canManage();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("groupInfoBody"));
    VeyTheme::setRole(content, VeyRole::Page);
    content->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(
        int(metrics.pageGap), int(metrics.compactGap), int(metrics.pageGap), int(metrics.pageGap));
    layout->setSpacing(int(metrics.compactGap));

    layout->addWidget(buildMembersCard(manager));
    layout->addWidget(buildGroupCard(manager));
    layout->addWidget(buildChatCard());

    // The manage card exists only when _canManage holds.
    if (manager) {
        auto *manageCard = new SectionCard;
        manageCard->setObjectName(QStringLiteral("manageCard"));
        auto *manage = valueRow(
            KitIcon::Settings, keyed("group_manage"), QString(), true, QStringLiteral("manageRow"));
        connect(manage, &SettingsRow::clicked, this,
            [this] { start(_openGroupManage(), "GroupInfoScreen._openGroupManage"); });
        manageCard->addRow(manage);
        layout->addWidget(manageCard);
    }

    auto *clearCard = new SectionCard;
    auto *clear = valueRow(
        KitIcon::Delete, keyed("clear_history"), QString(), true, QStringLiteral("clearRow"));
    connect(clear, &SettingsRow::clicked, this,
        [this] { start(_clearHistory(), "GroupInfoScreen._clearHistory"); });
    clearCard->addRow(clear);
    layout->addWidget(clearCard);

    // Owner status is fixed when the content is built and captured by value: an owner gets
    // dissolve, anyone else leave.
    const bool owner = _isOwner();
    auto *leave = new QPushButton(owner ? keyed("dissolve_group") : keyed("exit_group"));
    leave->setObjectName(QStringLiteral("leaveButton"));
    VeyTheme::setRole(leave, VeyRole::OutlinedButton);
    // The button text takes the error-notice color on top of the outlined style.
    leave->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(kInfoErrorNotice).name()));
    connect(leave, &QPushButton::clicked, this,
        [this, owner] { start(_quitGroup(owner), "GroupInfoScreen._quitGroup"); });
    layout->addWidget(leave);
    // The stretch keeps the cards at the top when the column is shorter than the page.
    layout->addStretch(1);
    return content;
}

// The member grid under its count; a manager also sees the add cell.
QWidget *GroupInfoScreen::buildMembersCard(bool manager)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *membersCard = new SectionCard;
    membersCard->setObjectName(QStringLiteral("membersCard"));
    auto *membersBox = new QWidget;
    auto *membersLayout = new QVBoxLayout(membersBox);
    membersLayout->setContentsMargins(int(metrics.listPadding), int(metrics.compactGap),
        int(metrics.listPadding), int(metrics.compactGap));
    // The count is the member list size, e.g. 12 members gives 12 in full-width brackets; 0 when
    // the member request failed.
    membersLayout->addWidget(wrappedLabel(keyed("group_members") + QStringLiteral("（")
            + QString::number(m_members.size()) + QStringLiteral("）"),
        VeyRole::Title, QStringLiteral("membersHeader")));
    auto *grid = new MemberGrid;
    QList<MemberGrid::Cell> cells;
    for (const GroupMemberModel &member : std::as_const(m_members))
        cells << MemberGrid::Cell { GroupRoles::displayName(member), member.role };
    // The second argument asks the grid for the add cell, which only managers see.
    grid->setCells(cells, manager);
    connect(grid, &MemberGrid::memberClicked, this, [this](int index) {
        // An index at or past the end of the member list starts nothing.
        if (index < m_members.size())
            start(_showMemberActions(m_members.at(index)), "GroupInfoScreen._showMemberActions");
    });
    connect(grid, &MemberGrid::addClicked, this,
        [this] { start(_addMember(), "GroupInfoScreen._addMember"); });
    membersLayout->addWidget(grid);
    membersCard->addRow(membersBox);
    return membersCard;
}

// The group's own rows; the description only for a manager.
QWidget *GroupInfoScreen::buildGroupCard(bool manager)
{
    const QString announcement = m_info ? m_info->announcement.value_or(QString()) : QString();
    const QString description = m_info ? m_info->description.value_or(QString()) : QString();
    auto *groupCard = new SectionCard;
    groupCard->setObjectName(QStringLiteral("groupCard"));
    // Wires a click only for rows valueRow marked as reacting; the name row reacts just for
    // managers, so others see the name with no chevron and a click does nothing. The action is a
    // member-function pointer called on this.
    const auto addRow = [this, groupCard](SettingsRow *row, auto action, const char *where) {
        if (row->property("reacts").toBool())
            connect(row, &SettingsRow::clicked, this,
                [this, action, where] { start((this->*action)(), where); });
        groupCard->addRow(row);
    };
    addRow(valueRow(KitIcon::People, keyed("n041"), _name(), manager, QStringLiteral("nameRow")),
        &GroupInfoScreen::_editName, "GroupInfoScreen._editName");
    // The announcement row always reacts; _viewAnnouncement chooses between editing and reading.
    // An empty announcement shows a fixed placeholder.
    addRow(valueRow(KitIcon::Loudspeaker, keyed("group_announcement"),
               announcement.isEmpty() ? QStringLiteral("群主未设置") : announcement, true,
               QStringLiteral("announcementRow")),
        &GroupInfoScreen::_viewAnnouncement, "GroupInfoScreen._viewAnnouncement");
    // Remark and alias rows show no value while unset.
    addRow(valueRow(KitIcon::Edit, keyed("remark"), m_myRemark.value_or(QString()), true,
               QStringLiteral("remarkRow")),
        &GroupInfoScreen::_editGroupRemark, "GroupInfoScreen._editGroupRemark");
    addRow(valueRow(KitIcon::Person, keyed("my_group_alias"), m_myAlias.value_or(QString()), true,
               QStringLiteral("aliasRow")),
        &GroupInfoScreen::_editMyAlias, "GroupInfoScreen._editMyAlias");
    if (manager)
        addRow(valueRow(KitIcon::Info, keyed("n042"),
                   description.isEmpty() ? QStringLiteral("未设置") : description, true,
                   QStringLiteral("descriptionRow")),
            &GroupInfoScreen::_editDescription, "GroupInfoScreen._editDescription");
    addRow(valueRow(KitIcon::Scanner, keyed("group_qr"), QString(), true, QStringLiteral("qrRow")),
        &GroupInfoScreen::_showQr, "GroupInfoScreen._showQr");
    return groupCard;
}

// Search and the chat's switches.
QWidget *GroupInfoScreen::buildChatCard()
{
    auto *chatCard = new SectionCard;
    chatCard->setObjectName(QStringLiteral("chatCard"));
    auto *search = valueRow(KitIcon::Search, keyed("search_chat_history"), QString(), true,
        QStringLiteral("searchRow"));
    // Search only pushes a page, so it is connected directly, not through start.
    connect(search, &SettingsRow::clicked, this, &GroupInfoScreen::_openSearch);
    chatCard->addRow(search);
    const auto addSwitch = [this, chatCard](KitIcon icon, const char *key, bool on,
                               const QString &name, QCoro::Task<> (GroupInfoScreen::*action)(bool),
                               const char *where) {
        SettingsRow *row = switchRow(icon, keyed(key), on, name);
        auto *toggle = row->findChild<ToggleSwitch *>();
        // The action starts first; the switch is then set back to its old state, so it shows the
        // page's field until a rebuild shows the new one. Mute and pin rebuild only after the
        // server accepts; save to contacts rebuilds at once.
        connect(toggle, &ToggleSwitch::clicked, this, [this, toggle, action, where](bool checked) {
            start((this->*action)(checked), where);
            // The switch shows the page's state, which the answer sets.
            toggle->setChecked(!checked);
        });
        chatCard->addRow(row);
    };
    addSwitch(KitIcon::BellOff, "mute_chat", m_muted, QStringLiteral("muteRow"),
        &GroupInfoScreen::_toggleMute, "GroupInfoScreen._toggleMute");
    addSwitch(KitIcon::Pin, "pin_chat", m_pinned, QStringLiteral("pinRow"),
        &GroupInfoScreen::_togglePin, "GroupInfoScreen._togglePin");
    addSwitch(KitIcon::Book, "save_to_contacts", m_savedToContacts, QStringLiteral("saveRow"),
        &GroupInfoScreen::_toggleSaveToContacts, "GroupInfoScreen._toggleSaveToContacts");
    return chatCard;
}

// ---- Dialogs ----

QCoro::Task<bool> GroupInfoScreen::_confirm(QString title, QString message, QString action)
{
    ConfirmOptions options;
    options.title = title;
    options.text = message;
    // An empty action text falls back to the confirm key.
    options.confirmText = action.isEmpty() ? keyed("confirm") : action;
    // Each confirmation here uses the destructive look.
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asking = ConfirmDialog::ask(this, options);
    const std::optional<bool> answer = co_await std::move(asking);
    // A dismissed dialog gives no answer and counts as no, the same as a refusal.
    co_return answer == std::optional(true);
}

QCoro::Task<std::optional<QString>> GroupInfoScreen::askGroupText(QString title, PromptField field)
{
    QCoro::Task<std::optional<QString>> asking
        = PromptDialog::askText(this, title, field, keyed("cancel"), keyed("save"));
    co_return co_await std::move(asking);
}

// ---- Own settings and switches ----

QCoro::Task<> GroupInfoScreen::_saveMemberProfile(std::optional<QString> alias,
    std::optional<QString> remark, std::optional<bool> savedToContacts)
{
    // Only the argument holding a value carries a change; callers pass the other two as nullopt.
    // An empty result from serverStep means the step did not go through, and then the page is not
    // reloaded.
    QCoro::Task<std::optional<ApiResponse>> changing = serverStep(this,
        m_context.server->api->setMemberProfile(m_chatId, savedToContacts, alias, remark),
        { .place = QStringLiteral("GroupInfoScreen._saveMemberProfile"),
            .failure = QStringLiteral("保存失败"),
            .success = QStringLiteral("已保存"),
            .errorLook = true });
    if (!co_await std::move(changing))
        co_return;
    co_await _afterChange();
}

QCoro::Task<> GroupInfoScreen::_toggleMute(bool on)
{
    // on is the switch's new state, the opposite of m_muted when clicked.
    return _setChatSwitch(m_context.server->api->muteChat(m_chatId, on), m_muted, on);
}

QCoro::Task<> GroupInfoScreen::_togglePin(bool on)
{
    return _setChatSwitch(m_context.server->api->pinChat(m_chatId, on), m_pinned, on);
}

QCoro::Task<> GroupInfoScreen::_setChatSwitch(
    QCoro::Task<ApiResponse> sending, bool &shownValue, bool on)
{
    // No success text is given, so a successful mute or pin shows no notice.
    QCoro::Task<std::optional<ApiResponse>> changing = serverStep(this, std::move(sending),
        { .place = QStringLiteral("GroupInfoScreen._setChatSwitch"),
            .failure = QStringLiteral("设置失败"),
            .errorLook = true });
    if (!co_await std::move(changing))
        co_return;
    // shownValue is m_muted or m_pinned; it changes only after the server accepted, then the
    // rebuild moves the switch, and the store's list is refreshed last.
    shownValue = on;
    rebuild();
    co_await m_context.store->conversations->refreshConversations();
}

QCoro::Task<> GroupInfoScreen::_toggleSaveToContacts(bool on)
{
    // Unlike mute and pin, this switch moves before the server answers; a successful save reloads
    // and takes the server's value.
    m_savedToContacts = on;
    rebuild();
    co_await _saveMemberProfile(std::nullopt, std::nullopt, on);
}

// ---- Group texts ----

QCoro::Task<> GroupInfoScreen::updateGroup(QString field, QString value, QString success)
{
    GroupInfoChanges changes;
    // Any field other than "name" or "announcement" goes to the description; e.g.
    // updateGroup("description", "x", ...) fills only changes.description.
    if (field == QLatin1String("name"))
        changes.name = value;
    else if (field == QLatin1String("announcement"))
        changes.announcement = value;
    else
        changes.description = value;
    QCoro::Task<std::optional<ApiResponse>> changing
        = serverStep(this, m_context.server->api->updateGroupInfo(m_chatId, changes),
            { .place = QStringLiteral("GroupInfoScreen.updateGroup"),
                .failure = QStringLiteral("更新失败"),
                .success = success,
                .errorLook = true });
    if (!co_await std::move(changing))
        co_return;
    // Only a step that went through reloads the page.
    co_await _afterChange();
}

QCoro::Task<> GroupInfoScreen::_editName()
{
    const StillShown shown(this);
    QCoro::Task<std::optional<QString>> asking = askGroupText(keyed("n041"),
        { .prefill = _name(), .bound = ServerBounds::kGroupName, .selectPrefill = true });
    const std::optional<QString> name = co_await std::move(asking);
    // Cancelled, empty, or page closed: nothing is sent, so an empty name never reaches the
    // server.
    if (!name || name->isEmpty() || !shown)
        co_return;
    co_await updateGroup(QStringLiteral("name"), *name, QStringLiteral("群名称已更新"));
}

QCoro::Task<> GroupInfoScreen::_viewAnnouncement()
{
    // Managers go straight to the editor; others get a read-only dialog.
    if (_canManage()) {
        co_await _editAnnouncement();
        co_return;
    }
    const QString announcement = m_info ? m_info->announcement.value_or(QString()) : QString();
    // Read here whole: the dialog's body scrolls through it.
    auto *text
        = new WholeTextLabel(announcement.isEmpty() ? QStringLiteral("暂无群公告") : announcement);
    text->setObjectName(QStringLiteral("announcementText"));
    auto *dialog = new ContentDialog(keyed("group_announcement"), text);
    dialog->setObjectName(QStringLiteral("announcementDialog"));
    dialog->addAnswerButton(keyed("close"), DialogOverlay::ButtonKind::Primary,
        QStringLiteral("closeButton"), QVariant());
    QCoro::Task<std::optional<QVariant>> showing = dialog->open(this);
    co_await std::move(showing);
}

QCoro::Task<> GroupInfoScreen::_editAnnouncement()
{
    const StillShown shown(this);
    QCoro::Task<std::optional<QString>> asking = askGroupText(keyed("group_announcement"),
        { .hint = QStringLiteral("输入群公告..."),
            .prefill = m_info ? m_info->announcement.value_or(QString()) : QString(),
            .bound = ServerBounds::kAnnouncement,
            .multiLine = true,
            .counter = true,
            .lines = 6 });
    const std::optional<QString> text = co_await std::move(asking);
    // Unlike the name, an empty announcement is still sent.
    if (!text || !shown)
        co_return;
    co_await updateGroup(QStringLiteral("announcement"), *text, QStringLiteral("群公告已更新"));
}

QCoro::Task<> GroupInfoScreen::_editDescription()
{
    const StillShown shown(this);
    QCoro::Task<std::optional<QString>> asking = askGroupText(keyed("n042"),
        { .hint = QStringLiteral("输入群简介..."),
            .prefill = m_info ? m_info->description.value_or(QString()) : QString(),
            .multiLine = true,
            .lines = 3 });
    const std::optional<QString> text = co_await std::move(asking);
    // An empty description is still sent, as for the announcement.
    if (!text || !shown)
        co_return;
    co_await updateGroup(QStringLiteral("description"), *text, QStringLiteral("群简介已更新"));
}

QCoro::Task<> GroupInfoScreen::_editMyAlias()
{
    const StillShown shown(this);
    // The alias is bounded by ServerBounds::kName and by kShortTextLength, so at most 16
    // characters; an empty alias is still saved.
    QCoro::Task<std::optional<QString>> asking = askGroupText(keyed("my_group_alias"),
        { .hint = keyed("my_group_alias"),
            .prefill = m_myAlias.value_or(QString()),
            .bound = ServerBounds::kName,
            .characters = kShortTextLength,
            .counter = true,
            .selectPrefill = true });
    const std::optional<QString> alias = co_await std::move(asking);
    if (!alias || !shown)
        co_return;
    co_await _saveMemberProfile(*alias, std::nullopt, std::nullopt);
}

QCoro::Task<> GroupInfoScreen::_editGroupRemark()
{
    const StillShown shown(this);
    // Same limits as the alias: ServerBounds::kName and at most 16 characters, and an empty remark
    // is still saved.
    QCoro::Task<std::optional<QString>> asking = askGroupText(keyed("remark"),
        { .hint = keyed("group_remark_hint"),
            .prefill = m_myRemark.value_or(QString()),
            .bound = ServerBounds::kName,
            .characters = kShortTextLength,
            .counter = true,
            .selectPrefill = true });
    const std::optional<QString> remark = co_await std::move(asking);
    if (!remark || !shown)
        co_return;
    co_await _saveMemberProfile(std::nullopt, *remark, std::nullopt);
}

// ---- QR code, search, management ----

QCoro::Task<> GroupInfoScreen::_showQr()
{
    const StillShown shown(this);
    // The group number comes from a fresh chat-info answer rather than from m_info.
    QCoro::Task<ApiResponse> asking = m_context.server->api->getChatInfo(m_chatId);
    const ApiResponse response = co_await std::move(asking);
    if (!shown)
        co_return;
    QString groupNo;
    // The number is taken only when the answer is an object with a string group_no; anything else,
    // a failed request included, leaves it empty.
    if (response.data && response.data->is_object()) {
        const auto found = response.data->find("group_no");
        if (found != response.data->end() && found->is_string())
            groupNo = QString::fromStdString(found->get<std::string>());
    }
    const GroupMetrics &g = GroupMetrics::standard();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a number the dialog shows only the invalid-number text and its close button.
    if (groupNo.isEmpty()) {
        layout->addWidget(wrappedLabel(
            keyed("group_no_invalid"), VeyRole::Body, QStringLiteral("groupNoInvalid")));
    } else {
        // The white frame stays white in the dark theme too: a code on dark ground does not scan.
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("qrFrame"));
        frame->setStyleSheet(QStringLiteral("#qrFrame { background: white; border-radius: 8px; }"));
        auto *frameLayout = new QVBoxLayout(frame);
        const int margin = int(g.qrFrame);
        frameLayout->setContentsMargins(margin, margin, margin, margin);
        // The code holds a group link built from the number, drawn qrSide wide inside the qrFrame
        // margin.
        frameLayout->addWidget(
            new QrCodeView(QStringLiteral("veyra://group/") + groupNo, int(g.qrSide), 0));
        layout->addWidget(frame, 0, Qt::AlignHCenter);
        auto *number = wrappedLabel(keyed("group_no") + QStringLiteral(": ") + groupNo,
            VeyRole::Body, QStringLiteral("groupNoText"));
        number->setAlignment(Qt::AlignHCenter);
        // The number is selectable so the user can copy it.
        number->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(number);
        auto *hint
            = wrappedLabel(keyed("group_qr_hint"), VeyRole::Secondary, QStringLiteral("qrHint"));
        hint->setAlignment(Qt::AlignHCenter);
        layout->addWidget(hint);
    }
    auto *dialog = new ContentDialog(_name(), content);
    dialog->setObjectName(QStringLiteral("groupQrDialog"));
    dialog->addAnswerButton(keyed("close"), DialogOverlay::ButtonKind::Primary,
        QStringLiteral("closeButton"), QVariant());
    QCoro::Task<std::optional<QVariant>> showing = dialog->open(this);
    co_await std::move(showing);
}

void GroupInfoScreen::_openSearch()
{
    // The search page gets the chat id and the current name as its title.
    pushPage(m_context, Route::ChatSearch,
        { { QStringLiteral("chatId"), m_chatId }, { QStringLiteral("title"), _name() } });
}

// ---- Clearing, leaving, dissolving ----

QCoro::Task<> GroupInfoScreen::_clearHistory()
{
    const StillShown shown(this);
    QCoro::Task<bool> asking = _confirm(keyed("clear_history"),
        QStringLiteral("清空本群的聊天记录？该操作只影响你自己的聊天记录。"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !shown)
        co_return;
    QCoro::Task<std::optional<ApiResponse>> changing
        = serverStep(this, m_context.server->api->clearChatHistory(m_chatId),
            { .place = QStringLiteral("GroupInfoScreen._clearHistory"),
                .failure = QStringLiteral("清空失败"),
                .success = QStringLiteral("聊天记录已清空"),
                .errorLook = true });
    if (!co_await std::move(changing))
        co_return;
    // A successful clear refreshes the list and reloads the page.
    co_await _afterChange();
}

QCoro::Task<> GroupInfoScreen::_quitGroup(bool dissolve)
{
    const StillShown shown(this);
    // The dissolve confirmation quotes the group's name and uses key n044 for its button; leaving
    // reuses the exit key.
    QCoro::Task<bool> asking = dissolve
        ? _confirm(keyed("dissolve_group"),
            QStringLiteral("解散群聊「") + _name()
                + QStringLiteral("」？解散后所有成员将被移出，聊天记录将被清除，且无法恢复。"),
            keyed("n044"))
        : _confirm(keyed("exit_group"), QStringLiteral("退出后你将不再接收本群消息。"),
            keyed("exit_group"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !shown)
        co_return;
    // The flag picks dissolveGroup or leaveGroup; neither shows a success notice.
    QCoro::Task<std::optional<ApiResponse>> changing = serverStep(this,
        dissolve ? m_context.server->api->dissolveGroup(m_chatId)
                 : m_context.server->api->leaveGroup(m_chatId),
        { .place = QStringLiteral("GroupInfoScreen._quitGroup"),
            .failure = dissolve ? QStringLiteral("解散失败") : QStringLiteral("退出失败"),
            .errorLook = true });
    if (!co_await std::move(changing))
        co_return;
    co_await closeAfterLeaving();
}

QCoro::Task<> GroupInfoScreen::closeAfterLeaving()
{
    const StillShown shown(this);
    // The list is refreshed before going back so the group's entry is gone when the first page
    // shows again.
    co_await m_context.store->conversations->refreshConversations();
    if (!shown)
        co_return;
    // Without a navigator above this page it stays open.
    if (Navigator *navigator = Navigator::of(this))
        navigator->popUntilFirst();
}

} // namespace veyra
