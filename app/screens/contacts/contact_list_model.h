#pragma once

#include "screens/contacts/contact_rows.h"
#include "widgets/kit_look.h"
#include "widgets/list/keyed_list_model.h"
#include "widgets/list/row_delegate.h"

#include <QMetaType>

namespace veyra {

// The grouped friend list: section headers and friend cards, keyed so a reload that changes one
// friend repaints only that row.
class ContactListModel : public KeyedRowModel<ContactRow>
{
    Q_OBJECT

public:
    using KeyedRowModel::KeyedRowModel;

protected:
    QString textOf(const ContactRow &row) const override;
};

// Paints header rows as small captions and friend rows as cards: avatar, an optional star and
// the name, the group and tag chips wrapping under it, and a "more" button ("more" part).
class ContactRowDelegate : public RowDelegate
{
    Q_OBJECT

public:
    static const QString kMorePart;

    explicit ContactRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

    // A chip's ground and text: the accent for the friend's group, the second accent for a tag.
    static KitLook::Tinted chipColors(bool group, const KitLook &look);

protected:
    RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const override;
};

} // namespace veyra

Q_DECLARE_METATYPE(veyra::ContactRow)
