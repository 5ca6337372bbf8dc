#pragma once

#include "models/pending_friend_model.h"
#include "screens/page/row_list_page.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace veyra {

struct ListRow;

// The friend requests other users sent to the signed-in user, each accepted or rejected here.
// The page keeps its own copy of the list, reloaded after every decision; closing it by its back
// arrow answers true.
class NewFriendsScreen : public RowListPage
{
    Q_OBJECT

public:
    explicit NewFriendsScreen(const ScreenContext &context);

    // The row of one request: its requester's name (the nickname, else the login id) and the
    // message, or a line of its own when there is none.
    static ListRow rowOf(const PendingFriendModel &request);

    const QList<PendingFriendModel> &requests() const { return _requests; }

private:
    QCoro::Task<> _load();
    QCoro::Task<> _handle(QString requestId, bool accept);
    void showState(bool loadEnded = false);

    QList<PendingFriendModel> _requests;
};

} // namespace veyra
