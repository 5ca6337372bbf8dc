/*
 * Keeps a conversation pane's body in step with the pane's rows and the store's last load error,
 * switching among content, empty view, failure with a retry button, and the loading spinner.
 */
#include "screens/page/conversation_list_states.h"

#include "providers/conversation_store.h"
#include "utils/err.h"

namespace veyra {

ConversationListStates::ConversationListStates(
    ConversationStore *store, const QString &name, QWidget *parent)
    : PageStates(parent)
    , m_store(store)
    , m_failureName(name + QStringLiteral("Failure"))
{
    addLoading(name + QStringLiteral("Loading"));
    addFailed({ .name = m_failureName,
                  .textName = name + QStringLiteral("FailureText"),
                  .textRole = VeyRole::Error,
                  .retryName = name + QStringLiteral("Retry"),
                  .retryText = QStringLiteral("重试"),
                  .retryRole = VeyRole::OutlinedButton },
        [this] { startDetached(retry(), QStringLiteral("ConversationListStates.retry")); });
}

void ConversationListStates::follow(bool hasRows)
{
    m_hasRows = hasRows;
    // A store that no longer exists counts as no error, so an empty pane falls back to its empty
    // view.
    const std::optional<QString> error = m_store ? m_store->error() : std::nullopt;
    // Rows win over any error, so a pane with rows shows its content even after a failed refresh.
    if (hasRows)
        showContent();
    else if (!error)
        showEmpty();
    else if (m_retrying)
        showLoading();
    else
        showFailed(*error);
}

bool ConversationListStates::isFailureShown() const
{
    return currentWidget() && currentWidget()->objectName() == m_failureName;
}

QCoro::Task<> ConversationListStates::retry()
{
    QPointer self(this);
    const QPointer<ConversationStore> store = m_store;
    // A second click during a retry, or a store that is gone, does nothing.
    if (m_retrying || !store)
        co_return;
    m_retrying = true;
    // This redraws with m_retrying set, so a failed, empty pane shows the spinner while the
    // refresh runs.
    follow(m_hasRows);
    co_await store->refreshConversations();
    // The widget may be destroyed during the refresh, and touching its members would then be
    // invalid.
    if (!self)
        co_return;
    m_retrying = false;
    follow(m_hasRows);
}

} // namespace veyra
