#include "screens/chat/forward_actions.h"

#include "l10n.h"
#include "providers/app_state.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/forward_picker.h"
#include "screens/chat/merged_payload.h"
#include "screens/chat/message_actions_guard.h"
#include "services/api_service.h"
#include "widgets/notice_host.h"

#include <algorithm>

namespace veyra {

ForwardActions::ForwardActions(const ScreenContext &context, ChatScreen *screen)
    : QObject(screen)
    , m_context(context)
    , m_screen(screen)
{ }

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
    const MessageActionsGuard shown(m_screen);
    const QList<ConversationModel> conversations = m_context.appState->conversations().list();
    const std::optional<QString> target
        = co_await pickForwardTarget(m_screen, conversations, m_screen->chatId());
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
    const MessageActionsGuard shown(m_screen);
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
    // Oldest first, so the target chat shows them in the order they were written.
    QList<MessageModel> messages = selectedMessages();
    std::reverse(messages.begin(), messages.end());
    const std::optional<QString> target = co_await _pickForwardTarget();
    if (!self || !target)
        co_return;
    const MessageActionsGuard shown(m_screen);
    ApiService *api = m_context.api;
    int successes = 0;
    ApiResponse lastFailure;
    for (const MessageModel &message : std::as_const(messages)) {
        ApiResponse response = co_await api->forwardMessage(message.id, *target);
        if (response.isSuccess())
            ++successes;
        else
            lastFailure = std::move(response);
    }
    if (!self || !shown)
        co_return;
    m_screen->setSelecting(false);
    if (successes == messages.size())
        notify(QStringLiteral("已转发 %1 条").arg(successes));
    else
        notify(lastFailure.errorOr(L10n::tr(QStringLiteral("forward_failed"))));
}

QCoro::Task<> ForwardActions::_mergeForwardSelected()
{
    if (!m_screen || m_screen->selectedIds().isEmpty())
        co_return;
    QPointer<ForwardActions> self(this);
    const QList<MessageModel> messages = selectedMessages();
    const std::optional<QString> target = co_await _pickForwardTarget();
    if (!self || !target)
        co_return;
    const MessageActionsGuard shown(m_screen);
    MessageSendFields fields;
    fields.cardPayload = buildMergedPayload(messages, m_screen->title(), m_screen->memberNames(),
        m_context.appState->account().currentUser());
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
