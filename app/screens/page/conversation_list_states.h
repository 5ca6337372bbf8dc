#pragma once

#include "screens/page/page_states.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace veyra {

class ConversationStore;

// The body of a pane drawn from the store's conversation list (the chats and the groups tabs).
// A load that failed is never shown as an empty list: while the pane has no rows to show and the
// store's last load failed, the body says why where the rows would be and offers "重试", with the
// spinner while the retry runs. The pane adds its empty view and its content, and hands over after
// every store change whether it has rows.
class ConversationListStates : public PageStates
{
    Q_OBJECT

public:
    // `name` begins the object names of its parts: <name>Loading, <name>Failure,
    // <name>FailureText and <name>Retry.
    ConversationListStates(
        ConversationStore *store, const QString &name, QWidget *parent = nullptr);

    // Shows the content, the empty view, the failure or the retry under way, as the pane's rows
    // and the store stand.
    void follow(bool hasRows);
    bool isFailureShown() const;

private:
    QCoro::Task<> retry();

    QPointer<ConversationStore> m_store;
    QString m_failureName;
    bool m_hasRows = false;
    bool m_retrying = false;
};

} // namespace veyra
