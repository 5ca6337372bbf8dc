/*
 * Holds per-row view state by key: swipe offsets, one pressed key and a set of selected keys. It
 * drops state for rows the model is about to remove, and clears everything on a reset or a new
 * model. changed(key) names the row to repaint, with an empty key meaning all rows.
 * selectionChanged is emitted when the selected set is altered.
 */
#include "widgets/list/keyed_view_state.h"

#include "widgets/list/keyed_list_model.h"

#include <QAbstractItemModel>

namespace veyra {

KeyedViewState::KeyedViewState(QObject *parent)
    : QObject(parent)
{ }

void KeyedViewState::setModel(QAbstractItemModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    forgetAll();
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex &parent, int first, int last) {
            // Only top-level rows count. The signal comes before the removal, so forgetRows can
            // still read the rows' keys.
            if (!parent.isValid())
                forgetRows(first, last);
        });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &KeyedViewState::forgetAll);
}

void KeyedViewState::setSwipeOffset(const QString &key, double offset)
{
    // A zero offset means closed and is stored as absence, so m_swipe holds only open swipes.
    if (offset == 0.0) {
        if (m_swipe.remove(key))
            Q_EMIT changed(key);
        return;
    }
    if (m_swipe.value(key) == offset)
        return;
    m_swipe.insert(key, offset);
    Q_EMIT changed(key);
}

void KeyedViewState::closeSwipesExcept(const QString &key)
{
    // Copied first, because setSwipeOffset removes entries from m_swipe during the loop.
    const QStringList open = m_swipe.keys();
    for (const QString &each : open) {
        if (each != key)
            setSwipeOffset(each, 0.0);
    }
}

void KeyedViewState::setPressed(const QString &key)
{
    if (key == m_pressed)
        return;
    // Both the old and the new key repaint, and an empty key means nothing is pressed.
    const QString old = std::exchange(m_pressed, key);
    if (!old.isEmpty())
        Q_EMIT changed(old);
    if (!key.isEmpty())
        Q_EMIT changed(key);
}

void KeyedViewState::setSelected(const QString &key, bool selected)
{
    if (selected == m_selected.contains(key))
        return;
    if (selected)
        m_selected.insert(key);
    else
        m_selected.remove(key);
    Q_EMIT changed(key);
    Q_EMIT selectionChanged();
}

void KeyedViewState::clearSelection()
{
    if (m_selected.isEmpty())
        return;
    m_selected.clear();
    Q_EMIT changed(QString());
    Q_EMIT selectionChanged();
}

void KeyedViewState::forgetRows(int first, int last)
{
    bool selection = false;
    for (int row = first; row <= last; ++row) {
        // The key is read through KeyRole. A model that does not answer it gives an empty key
        // here.
        const QString key = m_model->index(row, 0).data(KeyedListModel::KeyRole).toString();
        m_swipe.remove(key);
        if (key == m_pressed)
            m_pressed.clear();
        // remove() comes first, so the || cannot skip it once selection is already true.
        selection = m_selected.remove(key) || selection;
    }
    if (selection)
        Q_EMIT selectionChanged();
}

void KeyedViewState::forgetAll()
{
    const bool selection = !m_selected.isEmpty();
    m_swipe.clear();
    m_pressed.clear();
    m_selected.clear();
    if (selection)
        Q_EMIT selectionChanged();
    // Emitted even when nothing was held, so views repaint every row.
    Q_EMIT changed(QString());
}

} // namespace veyra
