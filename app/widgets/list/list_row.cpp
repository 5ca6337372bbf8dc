/*
 * Lays out and paints ListRow records for a painted list. slotsOf places every piece of a row from
 * its content, the width and the look's metrics. layOut turns some of those rectangles into the
 * parts a press can hit, and paint draws into the same rectangles, so what is clicked matches what
 * is seen. The view state gives the pressed or selected tint and the swipe offset by the row's
 * key. Avatars come from the picture loader, and ListRowModel hands each row's title as its text.
 */
#include "widgets/list/list_row.h"

#include "utils/text_cut.h"
#include "widgets/kit_look.h"
#include "widgets/list/keyed_view_state.h"
#include "widgets/list/row_painting.h"
#include "widgets/media_picture_loader.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QtMath>

namespace veyra {

namespace {

struct Fonts
{
    QFont title;
    QFont subtitle;
    QFont time;
};

// The title, subtitle and time fonts from the look's text theme, built anew on each call.
Fonts fontsOf(const KitLook &look)
{
    const VeyTextTheme &text = look.theme->textTheme;
    return { look.font(text.titleMedium), look.font(text.bodyMedium), look.font(text.labelSmall) };
}

// Where each piece of the row lies; the same for painting and for hit-testing.
struct Slots
{
    int height = 0;
    QRectF leading;
    QRectF text; // title and subtitle
    QRectF time;
    QRectF badge;
    QList<QRectF> actions;
    QRectF chevron;
    QRectF toggle;
};

// Vertical placement centres every piece on the row's middle. Horizontal placement works inward
// from both ends: the leading picture from the left, then from the right the switch or chevron,
// the actions, and the time-over-badge column. The text gets whatever lies between. Example: a 40
// text block, a 48 avatar and padding 8 give height 64, middle 32, and an avatar top of 8.
Slots slotsOf(const ListRow &row, int width, const KitLook &look)
{
    const VeyKitMetrics &m = look.metrics;
    const Fonts fonts = fontsOf(look);
    const double titleHeight = QFontMetricsF(fonts.title).height();
    const double subtitleHeight = QFontMetricsF(fonts.subtitle).height();
    const double textHeight
        = titleHeight + (row.subtitle.isEmpty() ? 0 : m.listLineGap + subtitleHeight);
    const double leadingSide = row.leading == ListRow::Leading::Avatar ? m.listAvatar
        : row.leading == ListRow::Leading::Icon                        ? m.listIcon
                                                                       : 0;
    Slots laid;
    // Rounded up so the row's integer height never clips the text or the picture.
    laid.height = qCeil(std::max(textHeight, leadingSide) + 2 * m.listVerticalPadding);
    const double middle = laid.height / 2.0;
    double left = m.listPadding;
    if (leadingSide > 0) {
        laid.leading = QRectF(left, middle - leadingSide / 2, leadingSide, leadingSide);
        left += leadingSide + m.listGap;
    }
    double right = width - m.listPadding;
    if (row.trailing == ListRow::Trailing::Switch) {
        const double w = look.metrics.switchWidth;
        const double h = look.metrics.switchHeight;
        laid.toggle = QRectF(right - w, middle - h / 2, w, h);
        right -= w + m.listGap;
    } else if (row.trailing == ListRow::Trailing::Chevron) {
        const double side = look.metrics.settingsRowIcon;
        laid.chevron = QRectF(right - side, middle - side / 2, side, side);
        // A chevron keeps only half a gap from what stands left of it, which sits it closer than a
        // switch.
        right -= side + m.listGap / 2;
    }
    // Walks from the last action backwards so the last one lands rightmost, while prepend keeps
    // laid.actions in row.actions order. layOut and paint both rely on that to pair them by index.
    for (qsizetype i = row.actions.size() - 1; i >= 0; --i) {
        laid.actions.prepend(
            QRectF(right - m.listAction, middle - m.listAction / 2, m.listAction, m.listAction));
        right -= m.listAction + m.listGap / 2;
    }
    const QSizeF badge = RowPainting::countBadgeSize(row.badge, row.badgeForm, look);
    const double timeWidth
        = row.time.isEmpty() ? 0 : QFontMetricsF(fonts.time).horizontalAdvance(row.time);
    // The time and the badge share one column as wide as the wider of the two, both right-aligned
    // to the same edge.
    const double stack = std::max(timeWidth, badge.width());
    if (stack > 0) {
        const double timeHeight = row.time.isEmpty() ? 0 : QFontMetricsF(fonts.time).height();
        // The stack is centred as a whole. Example: time 14, gap 2 and badge 18 give 34, so the
        // time's top is middle - 17 and the badge follows 16 below it.
        const double total = timeHeight + (badge.isEmpty() ? 0 : m.listLineGap + badge.height());
        double top = middle - total / 2;
        if (timeHeight > 0) {
            laid.time = QRectF(right - timeWidth, top, timeWidth, timeHeight);
            top += timeHeight + m.listLineGap;
        }
        if (!badge.isEmpty())
            laid.badge = QRectF(QPointF(right - badge.width(), top), badge);
        right -= stack + m.listGap;
    }
    // Clamped at zero so a row crowded by trailing pieces still elides its text to an empty width
    // rather than a negative one.
    laid.text = QRectF(left, middle - textHeight / 2, std::max(0.0, right - left), textHeight);
    return laid;
}

} // namespace

QString ListRowModel::textOf(const ListRow &row) const
{
    return row.title;
}

ListRowDelegate::ListRowDelegate(MediaPictureLoader &pictures, QObject *parent)
    : RowDelegate(parent)
    , m_pictures(pictures)
{
    repaintOnPictures(pictures);
}

// Only the avatar, each action (carrying its id) and the switch become parts. The text, time,
// badge and chevron are left out of the parts.
RowGeometry ListRowDelegate::layOut(const QModelIndex &index, int width, const QWidget *place) const
{
    const ListRow row = index.data(KeyedListModel::RowRole).value<ListRow>();
    const Slots laid = slotsOf(row, width, KitLook::at(place));
    RowGeometry geometry;
    geometry.height = laid.height;
    if (row.leading == ListRow::Leading::Avatar)
        geometry.parts.append({ RowPart::Kind::Avatar, laid.leading.toAlignedRect() });
    for (qsizetype i = 0; i < row.actions.size(); ++i)
        geometry.parts.append(
            { RowPart::Kind::Action, laid.actions[i].toAlignedRect(), row.actions[i].id });
    if (row.trailing == ListRow::Trailing::Switch)
        geometry.parts.append({ RowPart::Kind::Switch, laid.toggle.toAlignedRect() });
    return geometry;
}

void ListRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ListRow row = index.data(KeyedListModel::RowRole).value<ListRow>();
    const KitLook look = KitLook::at(option.widget);
    const VeyPalette &palette = look.palette();
    const Slots laid = slotsOf(row, option.rect.width(), look);
    const Fonts fonts = fontsOf(look);
    const KeyedViewState *state = viewState();

    painter->save();
    painter->setClipRect(option.rect);
    // When a row is both pressed and selected, the stronger selected tint (0.14) wins over the
    // pressed one (0.08).
    if (state && (state->isPressed(row.key) || state->isSelected(row.key))) {
        QColor tint = palette.primary;
        tint.setAlphaF(state->isSelected(row.key) ? 0.14 : 0.08);
        painter->fillRect(option.rect, tint);
    }
    const double swipe = state ? state->swipeOffset(row.key) : 0.0;
    // Slot rectangles are relative to the row's top-left. Subtracting the swipe slides the content
    // left, while the tint above and the rule below stay fixed.
    painter->translate(option.rect.left() - swipe, option.rect.top());
    if (!row.enabled)
        painter->setOpacity(0.45);

    if (row.leading == ListRow::Leading::Avatar) {
        // The picture is asked for in device pixels, so a 40×40 slot at a ratio of 2 requests
        // 80×80.
        const QSize box = (laid.leading.size() * painter->device()->devicePixelRatioF()).toSize();
        const QImage picture = m_pictures.pictureFor(row.avatarUrl, box);
        RowPainting::paintAvatar(*painter, laid.leading, row.avatarName, picture, look);
    } else if (row.leading == ListRow::Leading::Icon) {
        paintKitIcon(*painter, row.icon, laid.leading, palette.secondaryText);
    }

    const double titleHeight = QFontMetricsF(fonts.title).height();
    painter->setFont(fonts.title);
    painter->setPen(palette.text);
    const QRectF title(laid.text.left(), laid.text.top(), laid.text.width(), titleHeight);
    painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(fonts.title).elidedText(oneLine(row.title), Qt::ElideRight, title.width()));
    if (!row.subtitle.isEmpty()) {
        painter->setFont(fonts.subtitle);
        painter->setPen(palette.secondaryText);
        const QRectF subtitle(laid.text.left(), title.bottom() + look.metrics.listLineGap,
            laid.text.width(), laid.text.bottom() - title.bottom() - look.metrics.listLineGap);
        painter->drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(fonts.subtitle)
                .elidedText(oneLine(row.subtitle), Qt::ElideRight, subtitle.width()));
    }
    if (!row.time.isEmpty()) {
        painter->setFont(fonts.time);
        painter->setPen(palette.secondaryText);
        painter->drawText(laid.time, Qt::AlignRight | Qt::AlignVCenter, row.time);
    }
    RowPainting::paintCountBadge(*painter, laid.badge, row.badge, row.badgeForm, look);
    for (qsizetype i = 0; i < row.actions.size(); ++i) {
        const QRectF button = laid.actions[i];
        const double side = look.metrics.settingsRowIcon;
        paintKitIcon(*painter, row.actions[i].icon,
            QRectF(button.center().x() - side / 2, button.center().y() - side / 2, side, side),
            palette.secondaryText);
    }
    if (row.trailing == ListRow::Trailing::Chevron)
        paintKitIcon(*painter, KitIcon::Chevron, laid.chevron, palette.muted);
    else if (row.trailing == ListRow::Trailing::Switch)
        RowPainting::paintSwitch(
            *painter, laid.toggle, row.switchOn ? 1.0 : 0.0, row.enabled, look);
    // Restored before the rule so the swipe, the clip and the disabled opacity do not reach it.
    painter->restore();

    // The rule between rows, from the text's left edge as settings rows draw it.
    painter->save();
    // A zero-width pen is a cosmetic one-pixel line, and bottom + 0.5 centres it on the row's last
    // pixel row. option.rect.left() is added back because the translation was undone.
    painter->setPen(QPen(palette.line, 0));
    const double y = option.rect.bottom() + 0.5;
    painter->drawLine(
        QPointF(option.rect.left() + laid.text.left(), y), QPointF(option.rect.right(), y));
    painter->restore();
}

} // namespace veyra
