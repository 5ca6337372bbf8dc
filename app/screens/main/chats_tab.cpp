/*
 * Wires the chats pane: ConversationListStates switches among the empty state, a failure view and
 * the pull-to-refresh list, whose rows ConversationRowModel holds and ConversationDelegate paints.
 * Every conversationsChanged from the store runs rebuild, which turns the store's list into rows
 * and raises each new store error once as a notice. Clicks, avatar taps, swipes and long presses
 * start detached coroutines that call the API or the navigator and then ask the store to reload.
 * Apart from folding the pinned section, no handler edits the rows itself; they change only when
 * the store reports back. The coroutines check StillShown and QPointer after each await, because
 * the tab or the store can be gone by then.
 */
#include "screens/main/chats_tab.h"

#include "l10n.h"
#include "providers/conversation_store.h"
#include "screens/main/chats_rules.h"
#include "screens/main/conversation_delegate.h"
#include "screens/page/conversation_list_states.h"
#include "screens/page/server_step.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "widgets/bottom_sheet.h"
#include "widgets/empty_state.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/still_shown.h"

#include <QTimer>
#include <QVBoxLayout>

namespace veyra {

ChatsTab::ChatsTab(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_states(new ConversationListStates(context.store->conversations, QStringLiteral("chats")))
    , m_rows(new ConversationRowModel(this))
    , m_delegate(new ConversationDelegate(*context.media->pictures, this))
    , m_list(new ConversationListView(context.program->clock))
    , m_pull(new PullToRefresh(m_list))
{
    setObjectName(QStringLiteral("chatsTab"));
    m_pull->setObjectName(QStringLiteral("chatsPull"));
    m_list->setModel(m_rows);
    m_list->setDelegate(m_delegate);
    m_empty = m_states->addEmpty(KitIcon::ChatBubble, QString(), QStringLiteral("chatsEmpty"));
    m_states->addContent(m_pull);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_states);

    // The refresher captures a QPointer to the store rather than this, so a pull that outlives the
    // store simply does nothing.
    m_pull->setRefresher(
        [conversations = QPointer(m_context.store->conversations)]() -> QCoro::Task<> {
            if (conversations)
                co_await conversations->refreshConversations();
        });
    connect(m_list, &PaintedListView::rowClicked, this, &ChatsTab::onRowClicked);
    connect(m_list, &PaintedListView::partClicked, this, &ChatsTab::onPartClicked);
    connect(m_list, &ConversationListView::swipeActionTriggered, this, &ChatsTab::onSwipeAction);
    // The row is copied out of the index before the coroutine starts, so the sheet still has its
    // data after the model is reset underneath it.
    connect(m_list, &ConversationListView::longPressed, this, [this](const QModelIndex &index) {
        startDetached(_showActions(index.data(KeyedListModel::RowRole).value<ConversationRow>()),
            QStringLiteral("ChatsTab.showActions"));
    });
    connect(m_context.store->conversations, &ConversationStore::conversationsChanged, this,
        &ChatsTab::rebuild);
    LookFollower::follow(this, {}, [this] { m_empty->setText(L10n::tr(QStringLiteral("n039"))); });
    // The first rebuild fills the pane from what the store already holds, before any change signal
    // arrives.
    rebuild();
}

bool ChatsTab::isEmptyShown() const
{
    return m_states->currentWidget() == m_empty;
}

bool ChatsTab::isFailureShown() const
{
    return m_states->isFailureShown();
}

void ChatsTab::setPinnedExpanded(bool expanded)
{
    // An unchanged value returns early, so setting the same fold state costs no rebuild.
    if (expanded == m_pinnedExpanded)
        return;
    m_pinnedExpanded = expanded;
    rebuild();
}

void ChatsTab::rebuild()
{
    const ConversationStore &store = *m_context.store->conversations;
    // m_lastError remembers the error last raised, so repeated changes with the same error raise
    // no new notice. For example, error "A" is shown, a second change with "A" is ignored, a
    // change with no error clears the memory, and "A" again is shown.
    const std::optional<QString> &error = store.error();
    if (!error) {
        m_lastError.reset();
    } else if (error != m_lastError) {
        m_lastError = error;
        // After the frame, so the notice lands on the tab as it is drawn now.
        QTimer::singleShot(0, this, [this, text = *error] {
            // The tab may have been removed from the screen by the time the timer fires; then the
            // notice is dropped.
            if (StillShown::isStillPlaced(this))
                showNotice(text);
        });
    }
    const QList<ConversationModel> &conversations = store.list();
    // The paired-device lambda borrows the store by reference and is used only during this call.
    m_rows->setRows(conversationRows(conversations, m_pinnedExpanded, *m_context.program->clock,
        [&store](const QString &chatId) { return store.getPairedDeviceType(chatId); }));
    // A failed load keeps the rows it had under its notice; without rows it says so where the
    // list would be.
    m_states->follow(!conversations.isEmpty());
}

void ChatsTab::showNotice(const QString &text)
{
    if (NoticeHost *notices = NoticeHost::of(this))
        notices->showNotice(text);
}

void ChatsTab::onRowClicked(const QModelIndex &index)
{
    const ConversationRow row = index.data(KeyedListModel::RowRole).value<ConversationRow>();
    // Only the pinned header folds or unfolds the section; every other row opens its chat.
    if (row.kind == ConversationRow::Kind::PinnedHeader)
        setPinnedExpanded(!m_pinnedExpanded);
    else
        startDetached(_openChat(row), QStringLiteral("ChatsTab.openChat"));
}

void ChatsTab::onPartClicked(const QModelIndex &index, const RowPart &part)
{
    // Clicks on any part other than the avatar are ignored here.
    if (part.kind == RowPart::Kind::Avatar)
        _openProfileFromAvatar(index.data(KeyedListModel::RowRole).value<ConversationRow>());
}

void ChatsTab::onSwipeAction(const QModelIndex &index, ConversationListView::SwipeAction action)
{
    const QString chatId = index.data(KeyedListModel::RowRole).value<ConversationRow>().chatId;
    // Any action other than MarkRead is treated as hiding the chat.
    if (action == ConversationListView::SwipeAction::MarkRead)
        startDetached(_markRead(chatId), QStringLiteral("ChatsTab.markRead"));
    else
        startDetached(_hideChat(chatId), QStringLiteral("ChatsTab.hideChat"));
}

QCoro::Task<> ChatsTab::_showActions(ConversationRow row)
{
    // Taken before the sheet is awaited, so the check after it tells whether the tab survived the
    // wait.
    const StillShown shown(this);
    SheetOptions options;
    options.title = row.shownTitle();
    for (const ChatSheetEntry &entry : chatSheetEntries(row.pinned, row.muted)) {
        // The action travels as an int inside the QVariant and is cast back to ChatSheetAction
        // once the sheet answers.
        options.rows.append(SheetRow { QVariant::fromValue(int(entry.action)), entry.title, {},
            kitIcon(entry.icon, entry.role, this), nullptr, false, entry.objectName });
    }
    const std::optional<QVariant> chosen = co_await BottomSheet::choose(this, options);
    // A dismissed sheet, or a tab that went away meanwhile, ends here with no action.
    if (!shown || !chosen)
        co_return;
    switch (ChatSheetAction(chosen->toInt())) {
    case ChatSheetAction::MarkRead:
        startDetached(_markRead(row.chatId), QStringLiteral("ChatsTab.markRead"));
        break;
    case ChatSheetAction::Pin:
        startDetached(togglePinned(row.chatId, row.pinned), QStringLiteral("ChatsTab.pin"));
        break;
    case ChatSheetAction::Mute:
        startDetached(toggleMuted(row.chatId, row.muted), QStringLiteral("ChatsTab.mute"));
        break;
    case ChatSheetAction::Hide:
        startDetached(_hideChat(row.chatId), QStringLiteral("ChatsTab.hideChat"));
        break;
    }
}

QCoro::Task<> ChatsTab::_markRead(QString chatId)
{
    const StillShown shown(this);
    const QPointer<ConversationStore> conversations = m_context.store->conversations;
    co_await conversations->markRead(chatId);
    // The store can be destroyed while markRead is awaited; the refresh needs it to still exist.
    if (!conversations)
        co_return;
    co_await conversations->refreshConversations();
    // The list is reloaded even when the tab has gone; only the notice depends on the tab still
    // being shown.
    if (shown)
        showNotice(QStringLiteral("已标为已读"));
}

QCoro::Task<> ChatsTab::togglePinned(QString chatId, bool pinned)
{
    const QPointer<ConversationStore> conversations = m_context.store->conversations;
    // Whatever the server answered, the reloaded list shows how the chat stands now.
    co_await m_context.server->api->pinChat(chatId, !pinned);
    // The refresh is started, not awaited, so this coroutine ends as soon as the server has
    // answered.
    if (conversations)
        startDetached(conversations->refreshConversations(), QStringLiteral("ChatsTab.pin"));
}

QCoro::Task<> ChatsTab::toggleMuted(QString chatId, bool muted)
{
    const QPointer<ConversationStore> conversations = m_context.store->conversations;
    // Mirrors togglePinned: the request asks for the opposite of the row's muted flag, and the
    // refresh is detached.
    co_await m_context.server->api->muteChat(chatId, !muted);
    if (conversations)
        startDetached(conversations->refreshConversations(), QStringLiteral("ChatsTab.mute"));
}

QCoro::Task<> ChatsTab::_hideChat(QString chatId)
{
    const StillShown shown(this);
    const QPointer<ConversationStore> conversations = m_context.store->conversations;
    // serverStep carries the place and the failure text; an empty result stops the coroutine
    // before any refresh or notice.
    ServerStep step { .place = QStringLiteral("ChatsTab._hideChat"),
        .failure = QStringLiteral("操作失败") };
    QCoro::Task<std::optional<ApiResponse>> hiding
        = serverStep(this, m_context.server->api->deleteHistory(chatId), std::move(step));
    const std::optional<ApiResponse> hidden = co_await std::move(hiding);
    if (!hidden || !conversations)
        co_return;
    co_await conversations->refreshConversations();
    if (shown)
        showNotice(QStringLiteral("已不显示该聊天"));
}

QCoro::Task<> ChatsTab::_openChat(ConversationRow row)
{
    // Without a navigator a click does nothing, and no StillShown or store pointer is taken.
    if (!m_context.program->navigator)
        co_return;
    const StillShown shown(this);
    const QPointer<ConversationStore> conversations = m_context.store->conversations;
    const QVariantMap arguments { { QStringLiteral("chatId"), row.chatId },
        { QStringLiteral("title"), row.shownTitle() } };
    // Only after the pushed page's task completes is the list reloaded, and only when both the tab
    // and the store are still there.
    co_await m_context.program->navigator->push(buildPage(m_context, Route::Chat, arguments));
    if (!shown || !conversations)
        co_return;
    co_await conversations->refreshConversations();
}

void ChatsTab::_openProfileFromAvatar(const ConversationRow &row)
{
    // Device-sync rows report no avatar part from the delegate, and even if one reached here it
    // does nothing.
    if (row.deviceSync)
        return;
    // Groups open the group profile; otherwise a known peer opens the user profile, and a row with
    // neither falls back to opening the chat.
    if (row.type == QLatin1String("group")) {
        pushPage(m_context, Route::GroupProfile,
            { { QStringLiteral("chatId"), row.chatId }, { QStringLiteral("name"), row.title },
                { QStringLiteral("avatarUrl"), row.avatarUrl } });
    } else if (!row.peerUserId.isEmpty()) {
        pushPage(m_context, Route::UserProfile,
            { { QStringLiteral("userId"), row.peerUserId },
                { QStringLiteral("nickname"), row.title },
                { QStringLiteral("avatarUrl"), row.avatarUrl } });
    } else {
        startDetached(_openChat(row), QStringLiteral("ChatsTab.openChat"));
    }
}

} // namespace veyra
