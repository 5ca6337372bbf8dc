/*
 * Builds the snapshot rows the conversation list paints from the store's conversations. Each
 * conversation row gets its key, a one-line title and preview, a time label and its flags.
 * conversationRows puts these rows under an optional pinned header. The key from
 * conversationRowKey is what the keyed model and view state match rows by across updates.
 */
#include "screens/main/conversation_rows.h"

#include "utils/clock.h"
#include "utils/iso_time.h"
#include "utils/text_cut.h"

namespace veyra {

namespace {

const QString kDeviceSyncPrefix = QStringLiteral("device_sync:");
const QString kPinnedHeaderKey = QStringLiteral("pinned-header");

QString two(int n)
{
    // Zero-pads to two digits, so 7 becomes "07".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ConversationRow::shownTitle() const
{
    return title.isEmpty() ? QStringLiteral("用户") : title;
}

QString ConversationRow::headerText() const
{
    return QString::number(pinnedCount) + QStringLiteral("个置顶聊天");
}

QString conversationRowKey(const ConversationModel &conversation)
{
    return QStringLiteral("convo:") + conversation.type + QLatin1Char(':') + conversation.chatId;
}

QString conversationTimeLabel(const std::optional<QString> &time, const Clock &clock)
{
    // An absent, empty or unparsable time gives an empty label.
    if (!time || time->isEmpty())
        return {};
    const std::optional<QDateTime> parsed = parseIsoLocal(time);
    if (!parsed)
        return {};
    // The clock's time is turned into local time before its date is compared with the parsed date.
    const QDateTime now = clock.now().toLocalTime();
    const QDate date = parsed->date();
    // Calendar days, so a daylight-saving change that makes a day 23 or 25 hours long does not
    // move a time to another label.
    const qint64 days = date.daysTo(now.date());
    // A date later than today also falls here and shows hours:minutes, such as "09:05".
    if (days <= 0)
        return two(parsed->time().hour()) + QLatin1Char(':') + two(parsed->time().minute());
    if (days == 1)
        return QStringLiteral("昨天");
    // For 2 to 6 days back the weekday is shown. dayOfWeek runs from 1 for Monday to 7 for Sunday,
    // hence the −1 index.
    if (days <= 6) {
        static const QString kWeekdays[] = { QStringLiteral("一"), QStringLiteral("二"),
            QStringLiteral("三"), QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
            QStringLiteral("日") };
        return QStringLiteral("星期") + kWeekdays[date.dayOfWeek() - 1];
    }
    // The year is left out only within the current year. Month and day are not padded.
    if (date.year() == now.date().year())
        return QStringLiteral("%1/%2").arg(date.month()).arg(date.day());
    return QStringLiteral("%1/%2/%3").arg(date.year()).arg(date.month()).arg(date.day());
}

ConversationRow conversationRow(
    const ConversationModel &conversation, const Clock &clock, const PairedDeviceType &paired)
{
    ConversationRow row;
    row.key = conversationRowKey(conversation);
    row.chatId = conversation.chatId;
    row.type = conversation.type;
    row.title = oneLine(conversation.title);
    row.avatarUrl = conversation.avatarUrl.value_or(QString());
    row.peerUserId = conversation.peerUserId.value_or(QString());
    // The first of the text's lines, the ellipsis saying more follow.
    row.preview = conversation.lastMessage
        ? withBreaksAsBlanks(linesWithin(conversation.lastMessage->displayText(), 1))
        : QString();
    // The conversation's own last time wins, and the last message's creation time is used only
    // when that is absent.
    std::optional<QString> time = conversation.lastTime;
    if (!time && conversation.lastMessage)
        time = conversation.lastMessage->createdAt;
    row.time = conversationTimeLabel(time, clock);
    row.unread = conversation.unread;
    row.muted = conversation.isMuted;
    row.pinned = conversation.isPinned;
    row.deviceSync = conversation.chatId.startsWith(kDeviceSyncPrefix);
    // mobilePeer is set only for device-sync rows. A paired type the store doesn't know counts as
    // "mobile".
    if (row.deviceSync)
        row.mobilePeer = paired(conversation.chatId).value_or(QStringLiteral("mobile"))
            == QLatin1String("mobile");
    return row;
}

QList<ConversationRow> conversationRows(const QList<ConversationModel> &conversations,
    bool pinnedExpanded, const Clock &clock, const PairedDeviceType &paired)
{
    QList<ConversationRow> pinned;
    QList<ConversationRow> others;
    int pinnedCount = 0;
    for (const ConversationModel &conversation : conversations) {
        if (conversation.isPinned) {
            ++pinnedCount;
            // Pinned conversations are always counted for the header, but they get rows only while
            // the section is expanded.
            if (pinnedExpanded)
                pinned << conversationRow(conversation, clock, paired);
        } else {
            others << conversationRow(conversation, clock, paired);
        }
    }
    QList<ConversationRow> rows;
    // The +1 leaves room for the header.
    rows.reserve(pinned.size() + others.size() + 1);
    if (pinnedCount > 0) {
        ConversationRow header;
        header.key = kPinnedHeaderKey;
        header.kind = ConversationRow::Kind::PinnedHeader;
        header.pinnedCount = pinnedCount;
        header.expanded = pinnedExpanded;
        rows << header;
    }
    // The store's order is kept within each group, and pinned rows come ahead of the others
    // wherever they stood in the input.
    return rows + pinned + others;
}

QString ConversationRowModel::textOf(const ConversationRow &row) const
{
    // The header is represented by its header text, and a conversation by its shown title.
    return row.kind == ConversationRow::Kind::PinnedHeader ? row.headerText() : row.shownTitle();
}

} // namespace veyra
