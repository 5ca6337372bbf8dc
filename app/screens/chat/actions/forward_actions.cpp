#include "screens/chat/actions/forward_actions.h"

#include "l10n.h"
#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "screens/chat/actions/forward_picker.h"
#include "screens/chat/actions/message_actions_rules.h"
#include "screens/chat/merged/merged_payload.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/chat/open/chat_history_window.h"
#include "screens/chat/open/open_chat.h"
#include "screens/page/server_step.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "services/api_service.h"
#include "services/message_outbox.h"
#include "services/server_bounds.h"
#include "widgets/notice_host.h"

namespace veyra {

ForwardActions::ForwardActions(const ScreenContext &context, OpenChat &chat, QWidget *page)
    : QObject(page)
    , m_context(context)
    , m_chat(&chat)
    , m_page(page)
{ }

bool ForwardActions::recalledSince(const MessageModel &message) const
{
    const MessageModel *now = m_chat ? m_chat->history().find(message.id) : nullptr;
    return message.isRecalled || (now && now->isRecalled);
}

QList<MessageModel> ForwardActions::selectedMessages() const
{
    return loadedMessages(m_chat->selectedIds());
}

QList<MessageModel> ForwardActions::loadedMessages(const QSet<QString> &ids) const
{
    QList<MessageModel> chosen;
    for (const MessageModel &message : m_chat->messages()) {
        if (ids.contains(message.id))
            chosen.append(message);
    }
    return chosen;
}

Json ForwardActions::mergedCard(const QList<MessageModel> &messages) const
{
    return buildMergedPayload(
        messages, m_chat->title(), m_chat->memberNames(), m_context.store->account->currentUser());
}

bool ForwardActions::toldTooLarge(qsizetype chosen, const Json &card)
{
    const std::optional<QString> refusal = mergedCardRefusal(
        chosen, measureMergedCard(card, ServerBounds::kCardBytes), ServerBounds::kCardBytes);
    if (refusal)
        notify(*refusal);
    return refusal.has_value();
}

void ForwardActions::notify(const QString &text)
{
    if (NoticeHost *notices = m_page ? NoticeHost::of(m_page) : nullptr)
        notices->showNotice(text);
}

QCoro::Task<bool> ForwardActions::checkChosenWithServer(QSet<QString> chosen)
{
    const QPointer<ForwardActions> self(this);
    const OpenChatGuard shown(m_chat);
    const QString failed = L10n::tr(QStringLiteral("forward_failed"));
    std::optional<QString> failure;
    try {
        QCoro::Task<ServerCheck> checking = m_chat->checkWithServer(std::move(chosen));
        const ServerCheck check = co_await std::move(checking);
        if (check.refusal)
            failure = check.refusal->errorOr(failed);
        else if (!check.known)
            failure = failed;
    } catch (const std::exception &) {
        failure = failed;
    }
    if (!self || !shown)
        co_return false;
    if (failure)
        notify(*failure);
    co_return !failure;
}

QCoro::Task<std::optional<QString>> ForwardActions::_pickForwardTarget()
{
    if (!m_chat || !m_page)
        co_return std::nullopt;
    const OpenChatGuard shown(m_chat);
    const QList<ConversationModel> conversations = m_context.store->conversations->list();
    const std::optional<QString> target
        = co_await pickForwardTarget(m_page, conversations, m_chat->chatId());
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
    if (recalledSince(message)) {
        notify(allRecalledNotice(1));
        co_return;
    }
    // Nothing of this object is touched once the step has ended.
    QCoro::Task<std::optional<ApiResponse>> forwarding = serverStep(m_page, OpenChatGuard(m_chat),
        m_context.server->api->forwardMessage(message.id, *target),
        { .place = QStringLiteral("ForwardActions._forward"),
            .failure = L10n::tr(QStringLiteral("forward_failed")),
            .success = QStringLiteral("转发成功") });
    co_await std::move(forwarding);
}

QCoro::Task<> ForwardActions::_forwardSelected()
{
    if (!m_chat || m_chat->selectedIds().isEmpty())
        co_return;
    QPointer<ForwardActions> self(this);
    const std::optional<QString> target = co_await _pickForwardTarget();
    if (!self || !target)
        co_return;
    const OpenChatGuard shown(m_chat);
    // The choice is read once the target is known, and each message again before it goes: one
    // recalled while the picker stood or while the others went stays behind.
    const ForwardChoice choice = forwardChoiceOf(selectedMessages());
    const QList<MessageModel> messages = oneByOneForwardOrder(choice.messages);
    ApiService *api = m_context.server->api;
    ForwardTally tally { .recalled = choice.recalled };
    for (const MessageModel &message : messages) {
        if (self && shown && recalledSince(message)) {
            ++tally.recalled;
            continue;
        }
        ++tally.total;
        const ApiResponse response = co_await api->forwardMessage(message.id, *target);
        if (response.isSuccess())
            ++tally.successes;
        else
            tally.lastFailure = response.errorOr(L10n::tr(QStringLiteral("forward_failed")));
    }
    if (!self || !shown)
        co_return;
    m_chat->setSelecting(false);
    notify(oneByOneForwardNotice(tally));
}

QCoro::Task<> ForwardActions::_mergeForwardSelected()
{
    if (!m_chat || m_chat->selectedIds().isEmpty())
        co_return;
    // A choice too large for one card is told before a target is asked for. The selection stays,
    // to be made smaller.
    if (const QList<MessageModel> chosen = forwardChoiceOf(selectedMessages()).messages;
        toldTooLarge(chosen.size(), mergedCard(chosen)))
        co_return;
    QPointer<ForwardActions> self(this);
    const std::optional<QString> target = co_await _pickForwardTarget();
    if (!self || !target)
        co_return;
    const OpenChatGuard shown(m_chat);
    // The card carries the content of what was chosen: a recall the chat may have missed is
    // asked about first, and what goes is what was asked about. The selection stays when that
    // fails, to be tried again.
    const QSet<QString> chosen = m_chat->selectedIds();
    const bool checked = co_await checkChosenWithServer(chosen);
    if (!self || !shown || !checked)
        co_return;
    MessageOutbox *sender = m_context.store->outbox ? m_context.store->outbox() : nullptr;
    if (!sender)
        co_return;
    // The card is built once the target is known: a message recalled while the picker stood
    // stays behind.
    const ForwardChoice choice = forwardChoiceOf(loadedMessages(chosen));
    if (choice.messages.isEmpty() && choice.recalled > 0) {
        m_chat->setSelecting(false);
        notify(allRecalledNotice(choice.recalled));
        co_return;
    }
    Json card = mergedCard(choice.messages);
    // The card that goes is measured too: a name in it may have grown while the picker stood.
    if (toldTooLarge(choice.messages.size(), card))
        co_return;
    OutgoingMessage merged;
    merged.chatId = *target;
    merged.contentType = QStringLiteral("merged");
    merged.fields.cardPayload = std::move(card);
    const QString failed = L10n::tr(QStringLiteral("forward_failed"));
    QCoro::Task<bool> sending = serverStep(m_page, shown, sender->send(std::move(merged)),
        { .failure = failed,
            .success = withRecalledLeftOut(
                QStringLiteral("已合并转发 %1 条").arg(choice.messages.size()), choice.recalled),
            .unreached = failed });
    co_await std::move(sending);
    // Whichever way it went, the selection has been dealt with.
    if (self && shown)
        m_chat->setSelecting(false);
}

} // namespace veyra
