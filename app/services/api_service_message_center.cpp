/*
 * Reads and writes message-center states, and pushes many marks to the server in batches through
 * the merge endpoint. pushMessageCenterMarks flattens three id lists into marks. It then sends
 * them kMessageCenterBatch at a time and stops at the first batch that fails.
 */
#include "services/api_service.h"

#include <QPointer>

namespace veyra {

QCoro::Task<ApiResponse> ApiService::getMessageCenterState()
{
    co_return co_await get(QStringLiteral("/api/users/message-center-state"));
}

QCoro::Task<ApiResponse> ApiService::setMessageCenterState(
    QString messageId, QString state, bool active)
{
    Json body {
        { "message_id", messageId.toStdString() },
        { "state", state.toStdString() },
        { "active", active },
    };
    co_return co_await post(QStringLiteral("/api/users/message-center-state"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::mergeMessageCenterStates(QList<MessageCenterMark> marks)
{
    // Each mark becomes an object with message_id and state, and an empty list still sends an
    // empty states array.
    Json states = Json::array();
    for (const MessageCenterMark &mark : marks)
        states.push_back(Json {
            { "message_id", mark.messageId.toStdString() },
            { "state", mark.state.toStdString() },
        });
    Json body { { "states", std::move(states) } };
    co_return co_await post(
        QStringLiteral("/api/users/message-center-state/merge"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::setMessageCenterReceiptsSetting(bool enabled)
{
    Json body { { "enabled", enabled } };
    co_return co_await post(
        QStringLiteral("/api/users/message-center-receipts-setting"), std::move(body));
}

QCoro::Task<bool> ApiService::pushMessageCenterMarks(QStringList readIds, QStringList handledIds,
    QStringList inProgressIds, std::function<bool()> proceed)
{
    // Marks keep the order read, handled, inprogress, so the earlier lists go out in the earlier
    // batches.
    QList<MessageCenterMark> marks;
    marks.reserve(readIds.size() + handledIds.size() + inProgressIds.size());
    const auto add = [&marks](const QStringList &ids, const QString &state) {
        for (const QString &id : ids)
            marks.append(MessageCenterMark { id, state });
    };
    add(readIds, QStringLiteral("read"));
    add(handledIds, QStringLiteral("handled"));
    add(inProgressIds, QStringLiteral("inprogress"));

    // Checked after each await, because the service may be destroyed while a batch is in flight.
    QPointer self(this);
    // With a batch size of 50, 120 marks go as 50, 50 and 20. proceed is asked before each batch,
    // and a false from it or a failed batch returns false, with earlier batches already sent. With
    // no marks, no request is made, proceed is never asked and the result is true.
    for (qsizetype start = 0; start < marks.size(); start += kMessageCenterBatch) {
        if (proceed && !proceed())
            co_return false;
        QList<MessageCenterMark> batch = marks.mid(start, kMessageCenterBatch);
        const ApiResponse response = co_await mergeMessageCenterStates(std::move(batch));
        if (!self || !response.isSuccess())
            co_return false;
    }
    co_return true;
}

} // namespace veyra
