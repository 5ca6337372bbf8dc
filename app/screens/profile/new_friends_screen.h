#pragma once

#include "models/pending_friend_model.h"
#include "screens/screen_context.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class QStackedWidget;

namespace veyra {

class AppBar;
class EmptyState;
struct ListRow;
class ListRowModel;
class PaintedListView;

// The friend requests other users sent to the signed-in user, each accepted or rejected here.
// The page keeps its own copy of the list, reloaded after every decision; closing it by its back
// arrow answers true.
class NewFriendsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit NewFriendsScreen(const ScreenContext &context);

    // The row of one request: its requester's name (the nickname, else the login id) and the
    // message, or a line of its own when there is none.
    static ListRow rowOf(const PendingFriendModel &request);

    bool isLoading() const { return _loading; }
    const QList<PendingFriendModel> &requests() const { return _requests; }
    PaintedListView *listView() const { return m_list; }

private:
    QCoro::Task<> _load();
    QCoro::Task<> _handle(QString requestId, bool accept);
    void showState();
    void retranslate();

    ScreenContext m_context;
    QList<PendingFriendModel> _requests;
    bool _loading = true;
    RequestGeneration m_loads;

    AppBar *m_bar;
    QStackedWidget *m_body;
    ListRowModel *m_model;
    PaintedListView *m_list;
    EmptyState *m_empty;
};

} // namespace veyra
