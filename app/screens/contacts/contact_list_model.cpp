/*
 * Lays out and paints the rows of the contact list: section headers and friend cards. cardSlotsOf
 * computes every rectangle of a card from the friend, the width and the look. layOut uses it for
 * the row height and the hit area of the more button, and paint recomputes the same slots to draw
 * them, so hit-testing and drawing agree. Chips are the non-empty group name first and then the
 * tags, wrapped into runs within the text column.
 */
#include "screens/contacts/contact_list_model.h"

#include "screens/contacts/contacts_metrics.h"
#include "utils/text_cut.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/keyed_view_state.h"
#include "widgets/list/row_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QtMath>

namespace veyra {

namespace {

struct Fonts
{
    QFont header;
    QFont title;
    QFont chip;
};

// The header uses weight 600; the title and chip fonts keep their theme weight.
Fonts fontsOf(const KitLook &look)
{
    const VeyTextTheme &text = look.theme->textTheme;
    return { look.font(text.labelMedium, 600), look.font(text.titleMedium),
        look.font(text.labelSmall) };
}

struct Chip
{
    QString text;
    bool group = false;
    QRectF box; // in the row's coordinates
};

// Where everything of a friend card lies; the same for painting and for hit-testing.
struct CardSlots
{
    int height = 0;
    QRectF card;
    QRectF avatar;
    QRectF star;
    QRectF title;
    QList<Chip> chips;
    QRectF more;
};

QList<Chip> chipsOf(const FriendModel &friendModel)
{
    QList<Chip> chips;
    // An empty group name gives no chip.
    if (friendModel.groupName && !friendModel.groupName->isEmpty())
        chips.append({ *friendModel.groupName, true, {} });
    for (const QString &tag : friendModel.tags)
        chips.append({ tag, false, {} });
    return chips;
}

CardSlots cardSlotsOf(const FriendModel &friendModel, int width, const KitLook &look)
{
    const VeyKitMetrics &m = look.metrics;
    const ContactsMetrics &c = ContactsMetrics::standard();
    const Fonts fonts = fontsOf(look);
    const QFontMetricsF chipMetrics(fonts.chip);
    const double titleHeight = QFontMetricsF(fonts.title).height();
    const double chipHeight = std::max(double(look.scaled(m.tagHeight)), chipMetrics.height());

    CardSlots laid;
    // The card is inset by the horizontal and vertical margins; its height is set once the content
    // is measured.
    laid.card = QRectF(c.cardMarginHorizontal, c.cardMarginVertical,
        std::max(0.0, width - 2 * c.cardMarginHorizontal), 0);
    const double left = laid.card.left() + m.listPadding;
    const double right = laid.card.right() - m.listPadding;
    const double textLeft = left + m.listAvatar + m.listGap;
    // The text column ends half a gap before the more button.
    const double textRight = right - m.listAction - m.listGap / 2;
    const double textWidth = std::max(0.0, textRight - textLeft);

    // Chips in runs, relative to the chip block's top.
    laid.chips = chipsOf(friendModel);
    double x = 0;
    double y = 0;
    // Wrapping example: with a text width of 200, spacing 6 and chips 80, 90 and 60 wide, the
    // first lies at 0, the second at 86 (ending at 176), and the third would end at 242, so it
    // starts a new run.
    for (Chip &chip : laid.chips) {
        const double chipWidth
            = std::min(textWidth, chipMetrics.horizontalAdvance(chip.text) + 2 * m.tagPadding);
        // The x > 0 test keeps a chip at the start of a run even when it is wide; chipWidth is
        // already clamped to textWidth.
        if (x > 0 && x + chipWidth > textWidth) {
            x = 0;
            y += chipHeight + c.chipRunSpacing;
        }
        chip.box = QRectF(x, y, chipWidth, chipHeight);
        x += chipWidth + c.chipSpacing;
    }
    // The top of the last run plus one chip height: with two runs it is 2 chip heights plus one
    // run spacing.
    const double chipsHeight = laid.chips.isEmpty() ? 0 : y + chipHeight;
    const double textHeight
        = titleHeight + (laid.chips.isEmpty() ? 0 : m.listLineGap + chipsHeight);
    // The card is at least as tall as the avatar, plus padding above and below.
    const double inner = std::max(textHeight, m.listAvatar) + 2 * m.listVerticalPadding;
    laid.card.setHeight(inner);
    // Rounded up so the integer row height never cuts the card.
    laid.height = qCeil(inner + 2 * c.cardMarginVertical);

    const double middle = laid.card.center().y();
    laid.avatar = QRectF(left, middle - m.listAvatar / 2, m.listAvatar, m.listAvatar);
    laid.more = QRectF(right - m.listAction, middle - m.listAction / 2, m.listAction, m.listAction);
    // The title and chip block is centred vertically like the avatar and more button.
    const double textTop = middle - textHeight / 2;
    double titleLeft = textLeft;
    if (friendModel.isStarred) {
        laid.star
            = QRectF(textLeft, textTop + (titleHeight - c.starSize) / 2, c.starSize, c.starSize);
        // The star moves only the title right; the chips still start at textLeft.
        titleLeft += c.starSize + m.listLineGap;
    }
    laid.title = QRectF(titleLeft, textTop, std::max(0.0, textRight - titleLeft), titleHeight);
    const double chipsTop = textTop + titleHeight + m.listLineGap;
    // Chips were placed relative to their block; this moves them into row coordinates below the
    // title.
    for (Chip &chip : laid.chips)
        chip.box.translate(textLeft, chipsTop);
    return laid;
}

int headerHeight(const KitLook &look)
{
    const ContactsMetrics &c = ContactsMetrics::standard();
    return qCeil(c.headerTop + QFontMetricsF(fontsOf(look).header).height() + c.headerBottom);
}

} // namespace

const QString ContactRowDelegate::kMorePart = QStringLiteral("more");

QString ContactListModel::textOf(const ContactRow &row) const
{
    // Headers give their label, friends their display name.
    return row.isHeader ? row.label : friendDisplayName(row.friendModel);
}

ContactRowDelegate::ContactRowDelegate(QObject *parent)
    : RowDelegate(parent)
{ }

KitLook::Tinted ContactRowDelegate::chipColors(bool group, const KitLook &look)
{
    // Group chips use the primary colour, tag chips the secondary accent, both tinted at 0.12.
    return look.tinted(group ? look.palette().primary : look.palette().secondaryAccent, 0.12);
}

RowGeometry ContactRowDelegate::layOut(
    const QModelIndex &index, int width, const QWidget *place) const
{
    const ContactRow row = index.data(KeyedListModel::RowRole).value<ContactRow>();
    const KitLook look = KitLook::at(place);
    RowGeometry geometry;
    // A header has no clickable parts, only a height.
    if (row.isHeader) {
        geometry.height = headerHeight(look);
        return geometry;
    }
    const CardSlots laid = cardSlotsOf(row.friendModel, width, look);
    geometry.height = laid.height;
    // Only the more button is a hit part, rounded to whole pixels.
    geometry.parts.append({ RowPart::Kind::Action, laid.more.toAlignedRect(), kMorePart });
    return geometry;
}

void ContactRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ContactRow row = index.data(KeyedListModel::RowRole).value<ContactRow>();
    const KitLook look = KitLook::at(option.widget);
    const VeyPalette &palette = look.palette();
    const ContactsMetrics &c = ContactsMetrics::standard();
    const Fonts fonts = fontsOf(look);

    painter->save();
    painter->setClipRect(option.rect);
    // The slots are in row coordinates, so the painter is moved to the row's top-left and clipped
    // to it.
    painter->translate(option.rect.topLeft());
    if (row.isHeader) {
        painter->setFont(fonts.header);
        painter->setPen(palette.secondaryText);
        const QRectF text(c.cardMarginHorizontal + look.metrics.listPadding / 2, c.headerTop,
            option.rect.width() - 2 * c.cardMarginHorizontal,
            option.rect.height() - c.headerTop - c.headerBottom);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, row.label);
        painter->restore();
        return;
    }

    const CardSlots laid = cardSlotsOf(row.friendModel, option.rect.width(), look);
    painter->setRenderHint(QPainter::Antialiasing);
    QColor card = palette.surface;
    const KeyedViewState *state = viewState();
    // A pressed card is slightly darkened (factor 104).
    if (state && state->isPressed(row.key))
        card = card.darker(104);
    painter->setPen(QPen(palette.line, 0.8));
    painter->setBrush(card);
    painter->drawRoundedRect(laid.card, c.cardRadius, c.cardRadius);

    const QString name = oneLine(friendDisplayName(row.friendModel));
    RowPainting::paintAvatar(*painter, laid.avatar, name, QImage(), look);
    if (row.friendModel.isStarred)
        paintKitIcon(*painter, KitIcon::Star, laid.star, palette.star);
    painter->setFont(fonts.title);
    painter->setPen(palette.text);
    // The name is elided on the right to fit the title slot.
    painter->drawText(laid.title, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(fonts.title).elidedText(name, Qt::ElideRight, laid.title.width()));

    painter->setFont(fonts.chip);
    const QFontMetricsF chipMetrics(fonts.chip);
    for (const Chip &chip : laid.chips) {
        const KitLook::Tinted colors = chipColors(chip.group, look);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors.tint);
        painter->drawRoundedRect(chip.box, chip.box.height() / 2, chip.box.height() / 2);
        painter->setPen(colors.ink);
        // The chip text stays inside the tag padding and is elided if it would not fit.
        const QRectF text
            = chip.box.adjusted(look.metrics.tagPadding, 0, -look.metrics.tagPadding, 0);
        painter->drawText(
            text, Qt::AlignCenter, chipMetrics.elidedText(chip.text, Qt::ElideRight, text.width()));
    }
    // The icon is centred in the more slot at the settings-row icon size.
    const double side = look.metrics.settingsRowIcon;
    paintKitIcon(*painter, KitIcon::MoreHorizontal,
        QRectF(laid.more.center().x() - side / 2, laid.more.center().y() - side / 2, side, side),
        palette.secondaryText);
    // Matches the save above; the header branch restores on its own early return.
    painter->restore();
}

} // namespace veyra
