#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QAbstractItemModel;

namespace veyra {

// What a list view shows of each row beyond the row's data: how far it is swiped open, whether
// it is pressed or selected. Held by the row's key, not its position, so it stays with the row
// when the list reorders, and forgotten when the row leaves the model.
class KeyedViewState : public QObject
{
    Q_OBJECT

public:
    explicit KeyedViewState(QObject *parent = nullptr);

    // Reads keys through KeyedListModel::KeyRole.
    void setModel(QAbstractItemModel *model);

    double swipeOffset(const QString &key) const { return m_swipe.value(key, 0.0); }
    void setSwipeOffset(const QString &key, double offset);
    // Closes every swiped row but the one given, as a user opening a second row expects.
    void closeSwipesExcept(const QString &key = {});

    bool isPressed(const QString &key) const { return !key.isEmpty() && key == m_pressed; }
    void setPressed(const QString &key); // empty: none

    bool isSelected(const QString &key) const { return m_selected.contains(key); }
    void setSelected(const QString &key, bool selected);
    QSet<QString> selected() const { return m_selected; }
    void clearSelection();

Q_SIGNALS:
    // A row's look changed; empty for every row.
    void changed(const QString &key);
    void selectionChanged();

private:
    void forgetRows(int first, int last);
    void forgetAll();

    QPointer<QAbstractItemModel> m_model;
    QHash<QString, double> m_swipe;
    QString m_pressed;
    QSet<QString> m_selected;
};

} // namespace veyra
