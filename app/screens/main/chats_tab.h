#pragma once

#include "screens/main/conversation_list_view.h"
#include "screens/main/conversation_rows.h"
#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace veyra {

class ConversationDelegate;
class ConversationListStates;
class EmptyState;
class PullToRefresh;

// The first pane of the main screen: the account's conversations as the store holds them, the
// pinned ones folded under a header, each row opening its chat, its profile from the avatar,
// two swipe actions and an action sheet. Redrawn from the store on every change; only the
// folded state of the pinned section and the rows' swipe offsets are its own. A list that could
// not be loaded, with no rows from before, is a failure with a way to ask again, never an empty
// list.
class ChatsTab : public QWidget
{
    Q_OBJECT

public:
    explicit ChatsTab(const ScreenContext &context, QWidget *parent = nullptr);

    bool pinnedExpanded() const { return m_pinnedExpanded; }
    void setPinnedExpanded(bool expanded);
    ConversationListView *list() const { return m_list; }
    ConversationRowModel *rows() const { return m_rows; }
    PullToRefresh *pullToRefresh() const { return m_pull; }
    bool isEmptyShown() const;
    bool isFailureShown() const;

    // The action sheet of the row (mark read, pin, mute, hide), as a long press opens it.
    QCoro::Task<> _showActions(ConversationRow row);

private:
    void rebuild();
    void onRowClicked(const QModelIndex &index);
    void onPartClicked(const QModelIndex &index, const RowPart &part);
    void onSwipeAction(const QModelIndex &index, ConversationListView::SwipeAction action);
    void showNotice(const QString &text);

    QCoro::Task<> _markRead(QString chatId);
    QCoro::Task<> togglePinned(QString chatId, bool pinned);
    QCoro::Task<> toggleMuted(QString chatId, bool muted);
    QCoro::Task<> _hideChat(QString chatId);
    QCoro::Task<> _openChat(ConversationRow row);
    void _openProfileFromAvatar(const ConversationRow &row);

    ScreenContext m_context;
    bool m_pinnedExpanded = false;
    std::optional<QString> m_lastError;
    ConversationListStates *m_states;
    EmptyState *m_empty = nullptr;
    ConversationRowModel *m_rows;
    ConversationDelegate *m_delegate;
    ConversationListView *m_list;
    PullToRefresh *m_pull;
};

} // namespace veyra
