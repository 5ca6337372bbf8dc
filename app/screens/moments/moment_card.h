#pragma once

#include "models/moment_model.h"
#include "widgets/list/keyed_list_model.h"
#include "widgets/list/row_delegate.h"

#include <QCache>
#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

namespace veyra {

class MediaPictureLoader;

// One post as its card shows it. The key is the post id (made unique when a page repeats a post).
struct MomentRow
{
    QString key;
    MomentModel post;
    // What the card shows of the post's texts, cut when the row is made: the author's name on
    // one line and the text as far as a card shows it. The post keeps them whole.
    QString name;
    QString content;
    QString timeLabel;
    bool own = false; // the signed-in user wrote it: the menu, and the lock on restricted posts
    bool authorAction = false; // the avatar opens the author's feed

    bool operator==(const MomentRow &) const = default;
};

// A row for the post, its shown texts cut; the caller sets the rest.
MomentRow momentRowOf(const MomentModel &post);

class MomentCardModel : public KeyedRowModel<MomentRow>
{
    Q_OBJECT

public:
    using KeyedRowModel::KeyedRowModel;

protected:
    QString textOf(const MomentRow &row) const override;
};

// Paints a post card: the avatar, name and time (with the lock and the visibility on an own
// restricted post), the "more" button of an own post, the text, the picture grid, the video box
// and the like and comment row, then a thin divider. Parts: the avatar (only with an author
// action) and the actions "more", "like", "comment", "video" and "image:<index>"; a press
// anywhere else is a press on the card. The pictures come from the loader it is given, which
// outlives it.
class MomentCardDelegate : public RowDelegate
{
    Q_OBJECT

public:
    // A card's text laid out at one width. Those of the cards laid out lately are kept, so a
    // long post is not laid out again at every frame it is in sight.
    struct LaidText;
    using LaidTexts = QCache<QString, std::shared_ptr<const LaidText>>;

    explicit MomentCardDelegate(MediaPictureLoader &pictures, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

    // How a card's text is shown: painted by the card (its layout kept in `kept` when given), or
    // shown whole by the caller (the detail page) in a box `boxHeight` high, which the card leaves
    // free.
    struct TextSlot
    {
        LaidTexts *kept = nullptr;
        std::optional<int> boxHeight = std::nullopt;
    };

    // The card's height at a width, for the detail page.
    static int heightOf(
        const MomentRow &row, int width, const QWidget *place, const TextSlot &text);
    // The parts of a card at a width, for the single card of the detail page.
    static QList<RowPart> partsOf(
        const MomentRow &row, int width, const QWidget *place, const TextSlot &text);
    static void paintCard(QPainter &painter, const QRect &box, const MomentRow &row,
        const QWidget *place, bool divider, MediaPictureLoader &pictures, const TextSlot &text);
    // Where the box of a text the caller shows lies in a card of that width, `height` high.
    static QRect textBoxOf(const MomentRow &row, int width, const QWidget *place, int height);

protected:
    RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const override;
    // Cards of long texts, out of sight, are not laid out.
    std::optional<int> estimatedHeight(
        const QModelIndex &index, int width, const QWidget *place) const override;

private:
    MediaPictureLoader &m_pictures;
    mutable LaidTexts m_texts;
};

} // namespace veyra

Q_DECLARE_METATYPE(veyra::MomentRow)
