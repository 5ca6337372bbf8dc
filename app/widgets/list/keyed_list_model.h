#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace veyra {

// The base of every list model over a store's rows: each row carries a stable key (its id), and
// a new snapshot of the rows is reported to the views as the precise removes, moves, inserts and
// changes that turn the old order into the new one, never as a reset. Views therefore keep their
// scroll position, and per-row state held by key (swipe, press, selection) stays with its row.
class KeyedListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        KeyRole = Qt::UserRole + 1,
        RowRole, // the whole row record, for delegates
        FirstCustomRole,
    };

    explicit KeyedListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString keyAt(int row) const { return m_keys.value(row); }
    // -1 when no row has the key.
    int rowOf(const QString &key) const;
    QStringList keys() const { return m_keys; }

protected:
    // The steps a subclass's storage follows while the base reports them to the views.
    struct Storage
    {
        std::function<void(int from, int count)> remove;
        std::function<void(int from, int to)> move; // one row, to an earlier place
        std::function<void(int at, int sourceFrom, int count)> insert; // from the new snapshot
        std::function<bool(int at, int source)> replace; // answers whether the row changed
    };

    // Brings the rows to the new snapshot's keys (unique, in order).
    void syncTo(const QStringList &next, const Storage &storage);

private:
    QStringList m_keys;
    mutable QHash<QString, int> m_index; // rebuilt lazily after a change
    mutable bool m_indexValid = false;
};

// A keyed model over rows of one record type; the record has a `key` member and is a registered
// metatype. A subclass says only what text stands for a row (for display and accessibility).
// A record with a `shown()` member gives the row as the list shows it (texts others wrote cut to
// the lines they are laid out in): the model keeps that, so every row is cut once, as it comes,
// and no paint measures more.
template<class Row> class KeyedRowModel : public KeyedListModel
{
    static constexpr bool kCut = requires(const Row &row) { row.shown(); };

    static Row shownRow(const Row &row)
    {
        if constexpr (kCut)
            return row.shown();
        else
            return row;
    }
    static QList<Row> shownRows(QList<Row> rows)
    {
        if constexpr (kCut) {
            for (Row &row : rows)
                row = row.shown();
        }
        return rows;
    }

public:
    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const Row &row = m_rows.at(index.row());
        switch (role) {
        case KeyRole:
            return row.key;
        case RowRole:
            return QVariant::fromValue(row);
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return textOf(row);
        default:
            return {};
        }
    }

    const QList<Row> &rows() const { return m_rows; }
    const Row &rowAt(int row) const { return m_rows.at(row); }

    // The store's new rows: whatever differs from the shown ones is reported precisely.
    void setRows(const QList<Row> &next) { syncRows(shownRows(next)); }

    // A row that is there changes in place; a new one goes to the end.
    void upsert(const Row &row)
    {
        QList<Row> next = m_rows;
        const int at = rowOf(row.key);
        if (at < 0)
            next.append(shownRow(row));
        else
            next[at] = shownRow(row);
        syncRows(next);
    }
    void prepend(const QList<Row> &older) { syncRows(shownRows(older) + m_rows); }
    void append(const QList<Row> &newer) { syncRows(m_rows + shownRows(newer)); }
    void removeKey(const QString &key)
    {
        QList<Row> next = m_rows;
        next.removeIf([&key](const Row &row) { return row.key == key; });
        syncRows(next);
    }

protected:
    virtual QString textOf(const Row &row) const = 0;

    QList<Row> m_rows;

private:
    void syncRows(const QList<Row> &next)
    {
        QStringList keys;
        keys.reserve(next.size());
        for (const Row &row : next)
            keys.append(row.key);
        syncTo(keys,
            Storage {
                [this](int from, int count) { m_rows.remove(from, count); },
                [this](int from, int to) { m_rows.move(from, to); },
                [this, &next](int at, int source, int count) {
                    for (int i = 0; i < count; ++i)
                        m_rows.insert(at + i, next.at(source + i));
                },
                [this, &next](int at, int source) {
                    if (m_rows.at(at) == next.at(source))
                        return false;
                    m_rows[at] = next.at(source);
                    return true;
                },
            });
    }
};

} // namespace veyra
