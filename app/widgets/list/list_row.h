#pragma once

#include "widgets/count_badge.h"
#include "widgets/kit_icons.h"
#include "widgets/list/keyed_list_model.h"
#include "widgets/list/row_delegate.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace veyra {

class MediaPictureLoader;

// A button at a row's right end, in the order given; a press on it reports its id.
struct ListRowAction
{
    QString id;
    KitIcon icon = KitIcon::MoreHorizontal;
    bool operator==(const ListRowAction &) const = default;
};

// One row of the generic lists (contacts, groups, devices, console tables, search results): a
// leading avatar or icon, a title with a subtitle under it, and at the right end a time over a
// count badge, action buttons, a chevron or a switch.
struct ListRow
{
    enum class Leading
    {
        None,
        Avatar, // the picture of `avatarUrl`, else the first letter of `avatarName`
        Icon,
    };
    enum class Trailing
    {
        None,
        Chevron,
        Switch,
    };

    QString key;
    Leading leading = Leading::Avatar;
    QString avatarUrl {};
    QString avatarName {};
    KitIcon icon = KitIcon::ChatBubble;
    QString title {};
    QString subtitle {};
    QString time {};
    int badge = 0;
    CountBadge::Form badgeForm = CountBadge::Form::Capped;
    QList<ListRowAction> actions {};
    Trailing trailing = Trailing::None;
    bool switchOn = false;
    bool enabled = true;

    bool operator==(const ListRow &) const = default;
};

class ListRowModel : public KeyedRowModel<ListRow>
{
    Q_OBJECT

public:
    using KeyedRowModel::KeyedRowModel;

protected:
    QString textOf(const ListRow &row) const override;
};

// Paints ListRow records; its parts are the avatar, each action (by id) and the switch.
class ListRowDelegate : public RowDelegate
{
    Q_OBJECT

public:
    // Avatars come through `pictures`, which outlives the delegate.
    explicit ListRowDelegate(MediaPictureLoader &pictures, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

protected:
    RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const override;

private:
    MediaPictureLoader &m_pictures;
};

} // namespace veyra

Q_DECLARE_METATYPE(veyra::ListRow)
