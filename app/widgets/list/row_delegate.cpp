/*
 * Caches each row's laid-out geometry under the row's model key, with the width it was laid out
 * at, and calls the subclass's layOut again only for another width. The connections made in watch
 * drop entries of rows that change or are about to be removed, and clear everything on reset.
 * heightFor, hitTest and sizeHint read through the same cache, so paint and hit-testing agree.
 */
#include "widgets/list/row_delegate.h"

#include "widgets/list/keyed_list_model.h"
#include "widgets/list/keyed_view_state.h"
#include "widgets/media_picture_loader.h"

#include <QAbstractItemModel>
#include <QStyleOptionViewItem>

namespace veyra {

RowDelegate::RowDelegate(QObject *parent)
    : QAbstractItemDelegate(parent)
{ }

void RowDelegate::repaintOnPictures(MediaPictureLoader &pictures)
{
    // Signal to signal: every picture the loader reports re-emits repaintNeeded.
    connect(&pictures, &MediaPictureLoader::pictureReady, this, &RowDelegate::repaintNeeded);
}

void RowDelegate::watch(QAbstractItemModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    clearCache();
    if (!model)
        return;
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &first, const QModelIndex &last) { forget(first, last); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex &parent, int first, int last) {
            // Handled before removal, while the rows still exist and their keys can still be read.
            forget(m_model->index(first, 0, parent), m_model->index(last, 0, parent));
            for (int row = first; row <= last; ++row)
                rowLeaving(m_model->index(row, 0, parent));
        });
    connect(model, &QAbstractItemModel::modelReset, this, &RowDelegate::clearCache);
}

void RowDelegate::forget(const QModelIndex &first, const QModelIndex &last)
{
    for (int row = first.row(); row <= last.row(); ++row)
        m_cache.remove(first.siblingAtRow(row).data(KeyedListModel::KeyRole).toString());
}

void RowDelegate::rowLeaving(const QModelIndex &) { }

void RowDelegate::clearCache()
{
    m_cache.clear();
}

const RowGeometry &RowDelegate::geometry(
    const QModelIndex &index, int width, const QWidget *place) const
{
    const QString key = index.data(KeyedListModel::KeyRole).toString();
    // A new key gets an entry of width -1, which no real width matches, so its first call always
    // lays out.
    Cached &cached = m_cache[key];
    if (cached.width != width) {
        cached.geometry = layOut(index, width, place);
        cached.width = width;
    }
    return cached.geometry;
}

RowHeight RowDelegate::heightFor(const QModelIndex &index, int width, const QWidget *place) const
{
    const auto cached = m_cache.constFind(index.data(KeyedListModel::KeyRole).toString());
    // Looked up without inserting, so an estimated row leaves no empty entry.
    if (cached != m_cache.cend() && cached->width == width)
        return { cached->geometry.height, true };
    if (const std::optional<int> estimate = estimatedHeight(index, width, place))
        return { *estimate, false };
    // Without an estimate, the row is laid out and cached here, so the height counts as measured.
    return { geometry(index, width, place).height, true };
}

std::optional<int> RowDelegate::estimatedHeight(const QModelIndex &, int, const QWidget *) const
{
    return std::nullopt;
}

std::optional<RowPart> RowDelegate::hitTest(
    const QModelIndex &index, int width, const QWidget *place, const QPoint &inRow) const
{
    const RowGeometry &laid = geometry(index, width, place);
    // The last part laid out lies on top.
    for (auto it = laid.parts.crbegin(); it != laid.parts.crend(); ++it) {
        if (it->rect.contains(inRow))
            return *it;
    }
    return std::nullopt;
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = option.rect.width();
    return QSize(width, geometry(index, width, option.widget).height);
}

} // namespace veyra
