/*
 * Keeps a chat's loaded messages newest first in one list, their bubble texts in a parallel list
 * at the same indexes, and the pending outgoing items in a third list. Rows are the reverse of
 * those lists: a message at index i is row size-1-i, and pending rows follow every message row.
 * Each id maps to an ordinal, and its index is the newest ordinal minus that ordinal, so lookups
 * stay constant-time while pages are added at either end. Every mutation reports itself with
 * begin/end row calls or dataChanged, including the row whose older neighbour changed.
 */
#include "screens/chat/open/chat_history_model.h"

#include "services/message_outbox.h"
#include "widgets/list/keyed_list_model.h"

#include <algorithm>

namespace veyra {

// Kit delegates read the key under the kit's role number, so the two numbers must stay equal.
static_assert(int(ChatHistoryModel::KeyRole) == int(KeyedListModel::KeyRole));

ChatHistoryModel::ChatHistoryModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int ChatHistoryModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_messages.size() + m_pending.size());
}

QVariant ChatHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const MessageModel *message = messageAt(index.row());
    switch (role) {
    case KeyRole:
        // Message rows are keyed by id and pending rows by their item's address, so a pending item
        // keeps its key while setPending replaces the list around it.
        return message ? QStringLiteral("m:") + message->id
                       : pendingKey(pendingAt(index.row()).get());
    case Qt::DisplayRole:
        return message ? message->displayText() : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatHistoryModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KeyRole, "key");
    return names;
}

const MessageModel *ChatHistoryModel::find(const QString &messageId) const
{
    const qsizetype at = indexOf(messageId);
    return at < 0 ? nullptr : &m_messages.at(at);
}

qsizetype ChatHistoryModel::indexOf(const QString &messageId) const
{
    const auto found = m_ordinals.constFind(messageId);
    // For example, with the newest ordinal at 5, an id stored with ordinal 3 lies at index 2.
    return found == m_ordinals.cend() ? -1 : qsizetype(m_newestOrdinal - *found);
}

int ChatHistoryModel::rowOfIndex(qsizetype messageIndex) const
{
    return int(m_messages.size() - 1 - messageIndex);
}

const MessageModel *ChatHistoryModel::messageAt(int row) const
{
    if (row < 0 || row >= m_messages.size())
        return nullptr;
    // Row 0 is the oldest loaded message, which sits at the end of the newest-first list.
    return &m_messages.at(m_messages.size() - 1 - row);
}

const BubbleTexts *ChatHistoryModel::bubbleTextsAt(int row) const
{
    if (row < 0 || row >= m_texts.size())
        return nullptr;
    return &m_texts.at(m_texts.size() - 1 - row);
}

const MessageModel *ChatHistoryModel::olderNeighbourAt(int row) const
{
    return row >= 1 && row < m_messages.size() ? messageAt(row - 1) : nullptr;
}

std::shared_ptr<OutgoingMedia> ChatHistoryModel::pendingAt(int row) const
{
    // Pending rows start right after the last message row; the newest pending item is the last
    // row.
    const qsizetype at = row - m_messages.size();
    if (at < 0 || at >= m_pending.size())
        return nullptr;
    return m_pending.at(m_pending.size() - 1 - at);
}

int ChatHistoryModel::rowOfMessage(const QString &messageId) const
{
    const qsizetype at = indexOf(messageId);
    return at < 0 ? -1 : rowOfIndex(at);
}

QString ChatHistoryModel::pendingKey(const OutgoingMedia *item)
{
    // The address is written in hexadecimal after "p:", so it can never clash with an "m:" message
    // key.
    return QStringLiteral("p:") + QString::number(quintptr(item), 16);
}

void ChatHistoryModel::clear()
{
    // An empty history returns early and leaves the pending rows in place; clearing never touches
    // them either.
    if (m_messages.isEmpty())
        return;
    beginRemoveRows({}, 0, int(m_messages.size()) - 1);
    m_messages.clear();
    m_texts.clear();
    m_ordinals.clear();
    // Resetting the counter is allowed because no ordinals are left to stay consistent with it.
    m_newestOrdinal = 0;
    endRemoveRows();
}

QList<const MessageModel *> ChatHistoryModel::unloaded(const QList<MessageModel> &messages) const
{
    // The returned pointers point into the argument list, so they are valid only while that list
    // lives.
    QList<const MessageModel *> fresh;
    QSet<QString> seen;
    for (const MessageModel &message : messages) {
        if (m_ordinals.contains(message.id) || seen.contains(message.id))
            continue;
        seen.insert(message.id);
        fresh.append(&message);
    }
    return fresh;
}

qsizetype ChatHistoryModel::appendOlderPage(const QList<MessageModel> &page)
{
    const QList<const MessageModel *> fresh = unloaded(page);
    if (fresh.isEmpty())
        return 0;
    // The older messages go above everything shown.
    // No reserve of the exact size here: the list's own growth keeps the cost of a page to the
    // page, where an exact reserve would copy the whole history at every page.
    beginInsertRows({}, 0, int(fresh.size()) - 1);
    for (const MessageModel *message : fresh) {
        // The new message goes at index size(), so its ordinal is the newest ordinal minus the
        // current size; no existing ordinal moves.
        m_ordinals.insert(message->id, m_newestOrdinal - m_messages.size());
        m_messages.append(*message);
        m_texts.append(bubbleTextsOf(*message));
    }
    endInsertRows();
    // The message that was oldest before the page now has an older neighbour.
    olderNeighbourChanged(m_messages.size() - fresh.size() - 1);
    return fresh.size();
}

bool ChatHistoryModel::insertNewest(const MessageModel &message)
{
    return insertBelowNewest({ message }, 0) > 0;
}

qsizetype ChatHistoryModel::insertBelowNewest(
    const QList<MessageModel> &newestFirst, qsizetype above)
{
    const QList<const MessageModel *> fresh = unloaded(newestFirst);
    if (fresh.isEmpty())
        return 0;
    // An out-of-range `above` is clamped, so a negative value means the newest end and one past
    // the size means below every loaded message.
    above = std::clamp<qsizetype>(above, 0, m_messages.size());
    const qsizetype count = fresh.size();
    // The `above` newest messages occupy the last message rows, so the insertion starts just
    // before them; for example, with 3 messages and above 1, the first new row is 2.
    const int firstRow = int(m_messages.size() - above);
    beginInsertRows({}, firstRow, firstRow + int(count) - 1);
    // The newer messages above keep their places counted from the newest end; the older ones
    // keep their ordinals as they are.
    m_newestOrdinal += count;
    // Raising both the newest ordinal and the ordinals of the messages above by count leaves their
    // indexes unchanged. For example, with ordinals 0, -1, -2 and one message inserted below the
    // newest, the newest becomes 1 and stays at index 0, the new message gets 0 at index 1, and
    // the old -1 moves to index 2.
    for (qsizetype i = 0; i < above; ++i)
        m_ordinals[m_messages.at(i).id] += count;
    for (qsizetype i = 0; i < count; ++i) {
        m_messages.insert(above + i, *fresh.at(i));
        m_texts.insert(above + i, bubbleTextsOf(*fresh.at(i)));
        m_ordinals.insert(fresh.at(i)->id, m_newestOrdinal - above - i);
    }
    endInsertRows();
    // The oldest of the messages above now has one of the inserted messages as its older
    // neighbour.
    olderNeighbourChanged(above - 1);
    return count;
}

qsizetype ChatHistoryModel::insertMissed(const QList<MessageModel> &newestFirst, qsizetype above)
{
    qsizetype inserted = 0;
    qsizetype at = above;
    QList<MessageModel> run;
    for (const MessageModel &message : newestFirst) {
        // Unloaded messages collect into a run until a loaded one is met; the run then goes in at
        // the current position.
        if (!contains(message.id)) {
            run.append(message);
            continue;
        }
        inserted += insertBelowNewest(run, at);
        run.clear();
        // The next run goes right below this loaded message; its index is read again because the
        // run just inserted has shifted it.
        at = indexOf(message.id) + 1;
    }
    return inserted + insertBelowNewest(run, at);
}

bool ChatHistoryModel::replaceMessage(const QString &messageId, const MessageModel &replacement)
{
    const qsizetype at = indexOf(messageId);
    if (at < 0)
        return false;
    // The replacement takes over the old ordinal, even when its id differs, so it keeps the row
    // and index of the message it replaces.
    const qint64 ordinal = m_ordinals.take(messageId);
    m_messages[at] = replacement;
    m_texts[at] = bubbleTextsOf(replacement);
    m_ordinals.insert(replacement.id, ordinal);
    const QModelIndex changed = index(rowOfIndex(at));
    Q_EMIT dataChanged(changed, changed);
    return true;
}

bool ChatHistoryModel::removeMessage(const QString &messageId)
{
    const qsizetype at = indexOf(messageId);
    if (at < 0)
        return false;
    const int row = rowOfIndex(at);
    beginRemoveRows({}, row, row);
    m_messages.removeAt(at);
    m_texts.removeAt(at);
    m_ordinals.remove(messageId);
    // The gap closes on the shorter side: messages removed are mostly recent ones.
    if (at < m_messages.size() / 2) {
        for (qsizetype i = 0; i < at; ++i)
            --m_ordinals[m_messages.at(i).id];
        --m_newestOrdinal;
    } else {
        for (qsizetype i = at; i < m_messages.size(); ++i)
            ++m_ordinals[m_messages.at(i).id];
    }
    endRemoveRows();
    // The message that was just newer than the removed one now has a different older neighbour.
    olderNeighbourChanged(at - 1);
    return true;
}

qsizetype ChatHistoryModel::dropOldestBeyond(qsizetype kept)
{
    // A negative `kept` counts as zero, which drops every message.
    const qsizetype dropped = m_messages.size() - std::max<qsizetype>(kept, 0);
    if (dropped <= 0)
        return 0;
    // The oldest messages are the list's top rows; the ordinals of the rest stay as they are.
    beginRemoveRows({}, 0, int(dropped) - 1);
    for (qsizetype i = m_messages.size() - dropped; i < m_messages.size(); ++i)
        m_ordinals.remove(m_messages.at(i).id);
    m_messages.resize(m_messages.size() - dropped);
    // The memory of the dropped messages is given back, not only kept as spare capacity.
    m_messages.squeeze();
    m_texts.resize(m_messages.size());
    m_texts.squeeze();
    endRemoveRows();
    olderNeighbourChanged(m_messages.size() - 1);
    return dropped;
}

qsizetype ChatHistoryModel::markOwnMessagesRead(const std::optional<QString> &userId)
{
    // With no user there is nothing to match, so nothing changes.
    if (!userId)
        return 0;
    qsizetype changed = 0;
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        MessageModel &message = m_messages[i];
        if (message.isRead || message.senderId != userId)
            continue;
        message.isRead = true;
        ++changed;
        const QModelIndex row = index(rowOfIndex(i));
        Q_EMIT dataChanged(row, row);
    }
    return changed;
}

void ChatHistoryModel::setPending(const QList<std::shared_ptr<OutgoingMedia>> &newestFirst)
{
    const int first = int(m_messages.size());
    // The lists hold shared pointers, so this compares item identity, not contents.
    if (newestFirst == m_pending) {
        // The same items; their progress or phase moved.
        if (!m_pending.isEmpty())
            Q_EMIT dataChanged(index(first), index(first + int(m_pending.size()) - 1));
        return;
    }
    // When the items differ, every old pending row is removed and every new one inserted, instead
    // of matching them item by item.
    if (!m_pending.isEmpty()) {
        beginRemoveRows({}, first, first + int(m_pending.size()) - 1);
        m_pending.clear();
        endRemoveRows();
    }
    if (!newestFirst.isEmpty()) {
        beginInsertRows({}, first, first + int(newestFirst.size()) - 1);
        m_pending = newestFirst;
        endInsertRows();
    }
}

void ChatHistoryModel::olderNeighbourChanged(qsizetype messageIndex)
{
    // An index outside the list means there is no such neighbour to redraw, such as the row above
    // the newest end or below the oldest.
    if (messageIndex < 0 || messageIndex >= m_messages.size())
        return;
    const QModelIndex row = index(rowOfIndex(messageIndex));
    Q_EMIT dataChanged(row, row);
}

void ChatHistoryModel::touchAll()
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void ChatHistoryModel::touchMessage(const QString &messageId)
{
    const int row = rowOfMessage(messageId);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

} // namespace veyra
