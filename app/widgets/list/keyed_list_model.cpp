/*
 * Implements the sync behind keyed list models. syncTo turns the current key list into the new one
 * with removes, single-row moves, inserts and per-row replacements. Each step is wrapped in the
 * matching begin and end notifications and mirrored through the Storage callbacks, so the
 * subclass's data stays aligned with m_keys. rowOf answers from a key-to-row hash that is rebuilt
 * only when it is stale.
 */
#include "widgets/list/keyed_list_model.h"

namespace veyra {

KeyedListModel::KeyedListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int KeyedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

QHash<int, QByteArray> KeyedListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KeyRole, "key");
    names.insert(RowRole, "row");
    return names;
}

int KeyedListModel::rowOf(const QString &key) const
{
    // Rebuilt on the first lookup after a sync. With duplicate keys, the later row would overwrite
    // the earlier one.
    if (!m_indexValid) {
        m_index.clear();
        m_index.reserve(m_keys.size());
        for (int i = 0; i < m_keys.size(); ++i)
            m_index.insert(m_keys.at(i), i);
        m_indexValid = true;
    }
    return m_index.value(key, -1);
}

void KeyedListModel::syncTo(const QStringList &next, const Storage &storage)
{
    m_indexValid = false;
    const QSet<QString> wanted(next.cbegin(), next.cend());

    // Removes first, in runs from the end, so the indexes before each run stay valid.
    for (int i = int(m_keys.size()) - 1; i >= 0;) {
        if (wanted.contains(m_keys.at(i))) {
            --i;
            continue;
        }
        // Extends the run back over unwanted keys. With keys A B C D and only A and D wanted, i =
        // 2 pulls first back to 1, rows 1 to 2 go in one removal, and the scan continues at 0.
        int first = i;
        while (first > 0 && !wanted.contains(m_keys.at(first - 1)))
            --first;
        beginRemoveRows({}, first, i);
        m_keys.remove(first, i - first + 1);
        storage.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // After the removals every key left is in `next`, and the rows before `target` already match
    // it.
    QSet<QString> present(m_keys.cbegin(), m_keys.cend());
    for (int target = 0; target < next.size();) {
        const QString &key = next.at(target);
        if (!present.contains(key)) {
            // A run of new rows goes in at once.
            int count = 1;
            while (target + count < next.size() && !present.contains(next.at(target + count)))
                ++count;
            beginInsertRows({}, target, target + count - 1);
            for (int i = 0; i < count; ++i)
                m_keys.insert(target + i, next.at(target + i));
            // The source index equals the target, because the new rows sit at the same positions
            // in `next`.
            storage.insert(target, target, count);
            endInsertRows();
            for (int i = 0; i < count; ++i)
                present.insert(next.at(target + i));
            target += count;
            continue;
        }
        // A present key that is not at `target` can only lie later, so the search starts past
        // target and the row moves up. With B A becoming A B, A moves from row 1 to row 0.
        if (m_keys.at(target) != key) {
            const int from = int(m_keys.indexOf(key, target + 1));
            beginMoveRows({}, from, from, {}, target);
            m_keys.move(from, target);
            storage.move(from, target);
            endMoveRows();
        }
        // Every row, moved or not, has its record compared, and only a real difference reports
        // dataChanged.
        if (storage.replace(target, target)) {
            const QModelIndex changed = index(target);
            Q_EMIT dataChanged(changed, changed);
        }
        ++target;
    }
    // Cleared again because a rowOf call from a slot during the sync may have rebuilt the index
    // from keys that changed afterwards.
    m_indexValid = false;
}

} // namespace veyra
