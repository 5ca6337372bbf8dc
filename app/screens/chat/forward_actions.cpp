/*
 * Forwards chat messages from a ChatScreen in three ways: singly, one by one as a batch, or merged
 * into one card message. Each path first lets the user pick another conversation, then calls the
 * API and reports the result through the screen's notice host. After every await, the code checks
 * that this object still exists (QPointer) and that the same chat is still shown (StillShown from
 * chatGuard) before touching the screen. So a screen closed or switched mid-request gets no notice
 * and no change of selection.
 */
#include "screens/chat/forward_actions.h"

#include "l10n.h"
#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/forward_picker.h"
#include "screens/chat/merged_payload.h"
#include "screens/chat/message_actions_rules.h"
#include "services/api_service.h"
#include "widgets/notice_host.h"

namespace veyra {

ForwardActions::ForwardActions(const ScreenContext &context, ChatScreen *screen)
    : QObject(screen)
    , m_context(context)
    , m_screen(screen)
{ }

// Keeps the order of the screen's message list, not the order the ids were selected in; selected
// ids with no loaded message are dropped.
QList<MessageModel> ForwardActions::selectedMessages() const
{
    QList<MessageModel> chosen;
    const QSet<QString> &ids = m_screen->selectedIds();
    for (const MessageModel &message : m_screen->messages()) {
        if (ids.contains(message.id))
            chosen.append(message);
    }
    return chosen;
}

void ForwardActions::notify(const QString &text)
{
    if (NoticeHost *notices = NoticeHost::of(m_screen))
        notices->showNotice(text);
}

QCoro::Task<std::optional<QString>> ForwardActions::_pickForwardTarget()
{
    if (!m_screen)
        co_return std::nullopt;
    const StillShown shown = m_screen->chatGuard();
    const QList<ConversationModel> conversations = m_context.conversations->list();
    const std::optional<QString> target
        = co_await pickForwardTarget(m_screen, conversations, m_screen->chatId());
    // A picker answer that arrives after the chat is no longer shown counts as a cancel.
    if (!shown)
        co_return std::nullopt;
    co_return target;
}

QCoro::Task<> ForwardActions::_forward(MessageModel message)
{
    QPointer<ForwardActions> self(this);
    const std::optional<QString> target = co_await _pickForwardTarget();
    if (!self || !target)
        co_return;
    const StillShown shown = m_screen->chatGuard();
    ApiService *api = m_context.api;
    const ApiResponse response = co_await api->forwardMessage(message.id, *target);
    if (!self || !shown)
        co_return;
    if (response.isSuccess())
        notify(QStringLiteral("转发成功"));
    else
        notify(response.errorOr(L10n::tr(QStringLiteral("forward_failed"))));
}

QCoro::Task<> ForwardActions::_forwardSelected()
{
    if (!m_screen || m_screen->selectedIds().isEmpty())
        co_return;
    QPointer<ForwardActions> self(this);
    // The messages and their order are fixed from the selection as it stands before the picker
    // opens.
    const QList<MessageModel> messages = oneByOneForwardOrder(selectedMessages());
    const std::optional<QString> target = co_await _pickForwardTarget();
    if (!self || !target)
        co_return;
    const StillShown shown = m_screen->chatGuard();
    ApiService *api = m_context.api;
    // The tally starts from the message count. Each failure overwrites lastFailure, so only the
    // latest error text can reach the notice.
    ForwardTally tally { messages.size() };
    for (const MessageModel &message : messages) {
        // Requests go one at a time and carry on past failures. The loop checks neither self nor
        // shown, so every request is still sent when the screen goes; only the selection reset and
        // the notice are skipped.
        const ApiResponse response = co_await api->forwardMessage(message.id, *target);
        if (response.isSuccess())
            ++tally.successes;
        else
            tally.lastFailure = response.errorOr(L10n::tr(QStringLiteral("forward_failed")));
    }
    if (!self || !shown)
        co_return;
    m_screen->setSelecting(false);
    notify(oneByOneForwardNotice(tally));
}

QCoro::Task<> ForwardActions::_mergeForwardSelected()
{
    if (!m_screen || m_screen->selectedIds().isEmpty())
        co_return;
    QPointer<ForwardActions> self(this);
    // Unlike the one-by-one path, which reorders with oneByOneForwardOrder, merging keeps the
    // screen's order.
    const QList<MessageModel> messages = selectedMessages();
    const std::optional<QString> target = co_await _pickForwardTarget();
    if (!self || !target)
        co_return;
    const StillShown shown = m_screen->chatGuard();
    MessageSendFields fields;
    // The card is built from the screen's title, its member names and the current user, all read
    // before the send; the message type sent is "merged".
    fields.cardPayload = buildMergedPayload(
        messages, m_screen->title(), m_screen->memberNames(), m_context.account->currentUser());
    ApiService *api = m_context.api;
    const ApiResponse response
        = co_await api->sendMessage(*target, QStringLiteral("merged"), std::move(fields));
    if (!self || !shown)
        co_return;
    m_screen->setSelecting(false);
    if (response.isSuccess())
        notify(QStringLiteral("已合并转发 %1 条").arg(messages.size()));
    else
        notify(response.errorOr(L10n::tr(QStringLiteral("forward_failed"))));
}

} // namespace veyra
