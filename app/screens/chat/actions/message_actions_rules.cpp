/*
 * Holds the plain rules behind the message actions: which entries a message's sheet lists, how
 * each is keyed and drawn, and when a recall is still allowed. It also builds the counts and
 * notice texts for forwards and refused reports. None of these functions touch widgets or the
 * server. Callers pass in the current time and the signed-in user, so the same inputs always give
 * the same answer.
 */
#include "screens/chat/actions/message_actions_rules.h"

#include "l10n.h"
#include "utils/iso_time.h"

namespace veyra {

bool canRecall(
    const MessageModel &message, const std::optional<QString> &ownUserId, const QDateTime &now)
{
    // A missing own id, or a different sender, refuses before any time is read.
    if (message.isRecalled || !ownUserId || message.senderId != ownUserId)
        return false;
    if (!message.createdAt)
        return true;
    const std::optional<QDateTime> sent = parseIsoLocal(message.createdAt);
    if (!sent)
        return false;
    // Whole seconds: the fraction is cut, so 120.9 s still counts as 120.
    const qint64 elapsed = sent->msecsTo(now) / 1000;
    // For example, sent at 10:00:00 and now 10:02:00.9 gives 120900 ms, so 120 s, still allowed;
    // at 10:02:01 it is 121 and refused. A sent time after now gives a negative count, which
    // passes.
    return elapsed <= kRecallWindowSeconds;
}

QList<MessageAction> visibleMessageActions(
    const MessageModel &message, const std::optional<QString> &ownUserId, const QDateTime &now)
{
    QList<MessageAction> actions;
    if (canRecall(message, ownUserId, now))
        actions << MessageAction::Recall;
    // Copy is offered only when the content type is exactly "text".
    if (message.contentType == QLatin1String("text"))
        actions << MessageAction::Copy;
    // Every entry after Recall and Copy is offered for each message.
    actions << MessageAction::Reply << MessageAction::MultiSelect << MessageAction::Forward
            << MessageAction::Favorite << MessageAction::Delete << MessageAction::ReadBy
            << MessageAction::ExportChat << MessageAction::Report << MessageAction::ClearHistory;
    return actions;
}

QString messageActionKey(MessageAction action)
{
    switch (action) {
    case MessageAction::Recall:
        return QStringLiteral("recall");
    case MessageAction::Copy:
        return QStringLiteral("copy");
    case MessageAction::Reply:
        return QStringLiteral("reply");
    case MessageAction::MultiSelect:
        return QStringLiteral("multi_select");
    case MessageAction::Forward:
        return QStringLiteral("forward");
    case MessageAction::Favorite:
        return QStringLiteral("favorite");
    case MessageAction::Delete:
        return QStringLiteral("delete");
    case MessageAction::ReadBy:
        return QStringLiteral("read_by");
    case MessageAction::ExportChat:
        return QStringLiteral("export_chat");
    case MessageAction::Report:
        return QStringLiteral("report");
    case MessageAction::ClearHistory:
        return QStringLiteral("clear_history");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

MessageActionLook messageActionLook(MessageAction action)
{
    switch (action) {
    case MessageAction::Recall:
        return { KitIcon::Refresh, IconRole::Caution };
    case MessageAction::Copy:
        return { KitIcon::Copy, IconRole::Accent };
    case MessageAction::Reply:
        return { KitIcon::ChatBubble, IconRole::Accent };
    case MessageAction::MultiSelect:
        return { KitIcon::Check, IconRole::Accent };
    case MessageAction::Forward:
        return { KitIcon::Send, IconRole::Accent };
    case MessageAction::Favorite:
        return { KitIcon::Star, IconRole::Star };
    case MessageAction::Delete:
        return { KitIcon::Delete, IconRole::Danger, true };
    case MessageAction::ReadBy:
        return { KitIcon::Eye, IconRole::Accent };
    case MessageAction::ExportChat:
        return { KitIcon::File, IconRole::Accent };
    case MessageAction::Report:
        return { KitIcon::Report, IconRole::Danger, true };
    case MessageAction::ClearHistory:
        return { KitIcon::Delete, IconRole::Danger, true };
    }
    return { KitIcon::Info, IconRole::Accent };
}

QList<MessageModel> oneByOneForwardOrder(const QList<MessageModel> &newestFirst)
{
    // The reverse iterators copy the list back to front, so the last (oldest) message comes first.
    return { newestFirst.crbegin(), newestFirst.crend() };
}

ForwardChoice forwardChoiceOf(const QList<MessageModel> &chosen)
{
    ForwardChoice choice;
    for (const MessageModel &message : chosen) {
        // Recalled messages are only counted. The rest keep the order they were given in.
        if (message.isRecalled)
            ++choice.recalled;
        else
            choice.messages.append(message);
    }
    return choice;
}

QString withRecalledLeftOut(const QString &notice, qsizetype recalled)
{
    // With nothing recalled, the notice is returned unchanged.
    if (recalled == 0)
        return notice;
    return notice + QStringLiteral("，%1 条已撤回，未转发").arg(recalled);
}

QString allRecalledNotice(qsizetype recalled)
{
    return recalled == 1 ? QStringLiteral("消息已撤回，未转发")
                         : QStringLiteral("所选的 %1 条消息已撤回，未转发").arg(recalled);
}

std::optional<QString> mergedCardRefusal(
    qsizetype chosen, const MergedCardSize &size, qsizetype bound)
{
    if (size.bytes <= bound)
        return std::nullopt;
    // The bound is shown in whole KB by integer division, so 65536 shows as 64 and 100000 as 97.
    const QString why = QStringLiteral("所选 %1 条消息合并后超过 %2 KB 的上限，未发送")
                            .arg(chosen)
                            .arg(bound / 1024);
    // When not even one item fits, the notice offers only forwarding one by one.
    if (size.fittingItems == 0)
        return why + QStringLiteral("，可逐条转发");
    return why + QStringLiteral("。最多可合并其中最新的 %1 条，或逐条转发").arg(size.fittingItems);
}

QString oneByOneForwardNotice(const ForwardTally &tally)
{
    // Nothing sent while some were recalled means every chosen message had been recalled.
    if (tally.total == 0 && tally.recalled > 0)
        return allRecalledNotice(tally.recalled);
    // Any failure replaces the count with the last refusal's text. With total 3 and successes 2,
    // only that refusal is shown, followed by any recalled count.
    const QString sent = tally.successes == tally.total
        ? QStringLiteral("已转发 %1 条").arg(tally.successes)
        : tally.lastFailure;
    return withRecalledLeftOut(sent, tally.recalled);
}

QString reportRefusedNotice(const std::optional<QString> &reason)
{
    // A missing reason, or one that is only whitespace, falls back to the plain failure text.
    if (!reason || reason->trimmed().isEmpty())
        return L10n::tr(QStringLiteral("report_failed"));
    return L10n::tr(QStringLiteral("report_refused")).arg(*reason);
}

} // namespace veyra
