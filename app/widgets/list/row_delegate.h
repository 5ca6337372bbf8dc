#pragma once

#include "widgets/list/keyed_view_state.h"

#include <QAbstractItemDelegate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

class QAbstractItemModel;

namespace veyra {

class MediaPictureLoader;

// A part of a painted row that reacts on its own: a press there is not a press on the row.
struct RowPart
{
    enum class Kind
    {
        Avatar,
        Action, // a trailing button; `id` names it
        Switch,
        Link, // `id` is the link's target
    };

    Kind kind = Kind::Avatar;
    QRect rect; // in the row's coordinates
    QString id {};

    bool operator==(const RowPart &) const = default;
};

// Where everything of one row lies at one width.
struct RowGeometry
{
    int height = 0;
    QList<RowPart> parts {};
};

// A row's height, and whether it was measured (laid out) or only estimated.
struct RowHeight
{
    int height = 0;
    bool measured = false;
};

// The base of the kit's painted row delegates. A row's geometry is laid out once per width and
// kept by the row's key until the row's data or the look changes, so scrolling a long list never
// measures text again. Hit-testing answers the part under a point from the same geometry the
// paint used.
class RowDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    explicit RowDelegate(QObject *parent = nullptr);

    // Drops the cached geometry of the rows that change or go.
    void watch(QAbstractItemModel *model);
    // The per-row state the rows are painted with; none paints every row at rest.
    void setViewState(const KeyedViewState *state) { m_state = state; }
    const KeyedViewState *viewState() const { return m_state; }

    const RowGeometry &geometry(const QModelIndex &index, int width, const QWidget *place) const;
    // The row's height at the width for a row out of sight: its geometry's when it is laid out
    // already or costs little to lay out, else the delegate's estimate.
    RowHeight heightFor(const QModelIndex &index, int width, const QWidget *place) const;
    std::optional<RowPart> hitTest(
        const QModelIndex &index, int width, const QWidget *place, const QPoint &inRow) const;
    // After a change of theme, font or text size.
    void clearCache();

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    // Something the rows paint has arrived since they were painted.
    void repaintNeeded();

protected:
    // The rows paint pictures of `pictures`, which come after the rows are first painted.
    void repaintOnPictures(MediaPictureLoader &pictures);

    virtual RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const = 0;
    // The row's height told without laying it out, for a row whose layout costs much (a long
    // text); none has it measured.
    virtual std::optional<int> estimatedHeight(
        const QModelIndex &index, int width, const QWidget *place) const;
    // A row about to leave the model: what the delegate keeps for it beyond its geometry goes
    // too, or a list that keeps a window of its newest rows would have it pile up without end.
    virtual void rowLeaving(const QModelIndex &index);

private:
    struct Cached
    {
        int width = -1;
        RowGeometry geometry;
    };

    void forget(const QModelIndex &first, const QModelIndex &last);

    QPointer<QAbstractItemModel> m_model;
    QPointer<const KeyedViewState> m_state;
    mutable QHash<QString, Cached> m_cache;
};

} // namespace veyra
