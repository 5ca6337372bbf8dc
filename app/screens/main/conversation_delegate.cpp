/*
 * Lays out and paints the conversation rows and the pinned-section header of a painted list.
 * rowSlotsOf computes one set of rectangles that both layOut (height and the avatar's hit part)
 * and paint use, so clicks land where things are drawn. paint draws the swipe buttons first, then
 * the row content shifted by the KeyedViewState swipe offset: avatar or device glyph, pin badge,
 * title, time, preview, unread mark and bottom rule. The static button rectangles and openOffset
 * describe the two actions under a fully opened row. Avatar pictures come from MediaPictureLoader,
 * and repaintOnPictures hooks their arrival.
 */
#include "screens/main/conversation_delegate.h"

#include "chat_appearance/chat_appearance_surface.h"
#include "screens/main/chats_rules.h"
#include "screens/main/conversation_rows.h"
#include "screens/main/main_metrics.h"
#include "theme/readable_color.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/keyed_view_state.h"
#include "widgets/list/row_painting.h"
#include "widgets/media_picture_loader.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QtMath>

#include <algorithm>

namespace veyra {

namespace {

struct RowFonts
{
    QFont title;
    QFont preview;
    QFont time;
    QFont pill;
};

// The pill font is labelSmall resized to the badge font size; title and pill get weights 600 and
// 700, while preview and time keep their style's weight.
RowFonts rowFontsOf(const KitLook &look)
{
    const VeyTextTheme &text = look.theme->textTheme;
    VeyTextStyle pill = text.labelSmall;
    pill.fontSize = look.metrics.badgeFontSize;
    return { look.font(text.titleMedium, 600), look.font(text.bodyMedium),
        look.font(text.labelSmall), look.font(pill, 700) };
}

// Where each piece of a conversation row lies, unshifted; the same for painting and hit-testing.
struct RowSlots
{
    int height = 0;
    QRectF avatar;
    QRectF title;
    QRectF time;
    QRectF preview;
    QRectF unread;
};

RowSlots rowSlotsOf(const ConversationRow &row, int width, const KitLook &look)
{
    const MainMetrics &m = MainMetrics::standard();
    const RowFonts fonts = rowFontsOf(look);
    const double titleHeight = QFontMetricsF(fonts.title).height();
    const double previewHeight = QFontMetricsF(fonts.preview).height();
    const double textHeight = titleHeight + m.rowLineGap + previewHeight;
    RowSlots laid;
    // For example, a title 20 high, a line gap 4 and a preview 18 give a text block of 42; with a
    // 48 avatar and padding 10 the row is ceil(48 + 20) = 68.
    laid.height = qCeil(std::max(textHeight, m.rowAvatar) + 2 * m.rowVerticalPadding);
    const double middle = laid.height / 2.0;
    laid.avatar = QRectF(m.rowPadding, middle - m.rowAvatar / 2, m.rowAvatar, m.rowAvatar);
    const double left = laid.avatar.right() + m.rowGap;
    double right = width - m.rowPadding;
    // The two text lines are centred as one block on the row's middle, like the avatar.
    const double top = middle - textHeight / 2;
    const UnreadMark mark = unreadMarkOf(row.unread, row.muted);
    // The unread slot is placed first because the preview's right edge stops before it.
    if (mark.shown) {
        QSizeF size(m.unreadDot, m.unreadDot);
        if (!mark.dot) {
            // The pill is never narrower than it is high, so a short count such as "5" gets a
            // square box that the half-height radius turns into a circle.
            const double pill = look.scaled(m.unreadPillHeight);
            size = QSizeF(std::max(pill,
                              std::ceil(QFontMetricsF(fonts.pill).horizontalAdvance(mark.text)
                                  + 2 * m.unreadPillPadding)),
                pill);
        }
        // The mark is centred on the preview line, not on the whole row.
        const double previewMiddle = top + titleHeight + m.rowLineGap + previewHeight / 2;
        laid.unread
            = QRectF(QPointF(right - size.width(), previewMiddle - size.height() / 2), size);
    }
    double titleRight = right;
    // Only a row with a time gives up title width for it, plus one gap.
    if (!row.time.isEmpty()) {
        const double timeWidth = QFontMetricsF(fonts.time).horizontalAdvance(row.time);
        laid.time = QRectF(right - timeWidth, top, timeWidth, titleHeight);
        titleRight -= timeWidth + m.rowGap;
    }
    // Clamping at zero keeps the title and preview rectangles valid on rows too narrow for their
    // text.
    laid.title = QRectF(left, top, std::max(0.0, titleRight - left), titleHeight);
    // Without a mark laid.unread stays a null default rectangle, and the preview runs to the right
    // padding.
    const double previewRight = laid.unread.isNull() ? right : laid.unread.left() - m.rowGap;
    laid.preview = QRectF(
        left, top + titleHeight + m.rowLineGap, std::max(0.0, previewRight - left), previewHeight);
    return laid;
}

int headerHeight(const KitLook &look)
{
    return look.scaled(MainMetrics::standard().headerRowHeight);
}

void paintAction(QPainter &painter, const QRectF &box, const QColor &fill, KitIcon icon,
    const QString &label, const KitLook &look)
{
    const MainMetrics &m = MainMetrics::standard();
    painter.fillRect(box, fill);
    const QColor white = QColor::fromRgb(m.onAction);
    VeyTextStyle style = look.theme->textTheme.labelSmall;
    const QFont font = look.font(style);
    const double labelHeight = QFontMetricsF(font).height();
    // Icon, gap and label are stacked and the whole block is centred vertically in the button.
    const double total = m.swipeIcon + m.rowLineGap + labelHeight;
    const double top = box.center().y() - total / 2;
    paintKitIcon(painter, icon,
        QRectF(box.center().x() - m.swipeIcon / 2, top, m.swipeIcon, m.swipeIcon), white);
    painter.setFont(font);
    painter.setPen(white);
    painter.drawText(QRectF(box.left(), top + m.swipeIcon + m.rowLineGap, box.width(), labelHeight),
        Qt::AlignCenter, label);
}

void paintHeader(QPainter &painter, const QRect &rect, const ConversationRow &row,
    const KitLook &look, const ChatSurfaceColors &colors)
{
    const MainMetrics &m = MainMetrics::standard();
    painter.fillRect(rect, colors.panel);
    const QFont font = look.font(look.theme->textTheme.bodyMedium, 600);
    painter.setFont(font);
    painter.setPen(colors.textMuted);
    const QRectF text(rect.left() + m.rowPadding, rect.top(),
        rect.width() - 2 * m.rowPadding - m.headerArrow - m.rowGap, rect.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, row.headerText());
    const QRectF arrow(rect.right() - m.rowPadding - m.headerArrow,
        rect.center().y() - m.headerArrow / 2, m.headerArrow, m.headerArrow);
    painter.save();
    if (row.expanded) {
        // The same chevron, pointing up.
        painter.translate(arrow.center());
        painter.rotate(180);
        painter.translate(-arrow.center());
    }
    paintKitIcon(painter, KitIcon::ExpandMore, arrow, colors.textMuted);
    painter.restore();
}

void paintPinBadge(QPainter &painter, const QRectF &avatar)
{
    const MainMetrics &m = MainMetrics::standard();
    // The badge overlaps the avatar's top-right corner: three quarters of it sit left of the
    // avatar's right edge and one quarter above its top.
    const QRectF badge(avatar.right() - m.pinBadge * 0.75, avatar.top() - m.pinBadge * 0.25,
        m.pinBadge, m.pinBadge);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgb(m.onAction), m.pinBadgeRing));
    painter.setBrush(QColor::fromRgb(m.accent));
    painter.drawEllipse(badge);
    // The pin glyph is inset by a fifth of the badge on every side, inside the ring.
    const double inset = m.pinBadge * 0.2;
    paintKitIcon(painter, KitIcon::Pin, badge.adjusted(inset, inset, -inset, -inset),
        QColor::fromRgb(m.onAction));
    painter.restore();
}

} // namespace

ConversationDelegate::ConversationDelegate(MediaPictureLoader &pictures, QObject *parent)
    : RowDelegate(parent)
    , m_pictures(pictures)
{
    // Rows are repainted as pictures arrive from the loader.
    repaintOnPictures(pictures);
}

// Negative because the row slides left; with a 80 action width the fully open offset is -160.
double ConversationDelegate::openOffset()
{
    return -2 * VeyKitMetrics::standard().swipeActionWidth;
}

QRectF ConversationDelegate::markReadButton(const QRect &row)
{
    const double width = VeyKitMetrics::standard().swipeActionWidth;
    // QRect::right() is left + width - 1, hence the + 1. On a row from 0 to 399 with an 80 action
    // width, mark-read spans 240 to 320 and hide 320 to 400.
    return QRectF(row.right() + 1 - 2 * width, row.top(), width, row.height());
}

QRectF ConversationDelegate::hideButton(const QRect &row)
{
    const double width = VeyKitMetrics::standard().swipeActionWidth;
    return QRectF(row.right() + 1 - width, row.top(), width, row.height());
}

QColor ConversationDelegate::unreadMarkColor(bool dot, const QColor &ground)
{
    const QColor red = QColor::fromRgb(MainMetrics::standard().unreadRed);
    // The dot is passed through readableOn against the row's background with ratio 3.0; the pill
    // keeps the fixed red behind its text.
    return dot ? readableOn(red, ground, 3.0) : red;
}

RowGeometry ConversationDelegate::layOut(
    const QModelIndex &index, int width, const QWidget *place) const
{
    const ConversationRow row = index.data(KeyedListModel::RowRole).value<ConversationRow>();
    const KitLook look = KitLook::at(place);
    RowGeometry geometry;
    // A header row reports only its height and no parts, so it has no avatar hit area.
    if (row.kind == ConversationRow::Kind::PinnedHeader) {
        geometry.height = headerHeight(look);
        return geometry;
    }
    const RowSlots laid = rowSlotsOf(row, width, look);
    geometry.height = laid.height;
    // Device-sync rows report no avatar part, so an avatar tap on them is never signalled.
    if (!row.deviceSync)
        geometry.parts.append({ RowPart::Kind::Avatar, laid.avatar.toAlignedRect() });
    return geometry;
}

void ConversationDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ConversationRow row = index.data(KeyedListModel::RowRole).value<ConversationRow>();
    const KitLook look = KitLook::at(option.widget);
    const ChatSurfaceColors &colors = ChatSurface::of(option.widget);
    const MainMetrics &m = MainMetrics::standard();
    painter->save();
    // The clip keeps the shifted content and the swipe buttons inside this row.
    painter->setClipRect(option.rect);
    if (row.kind == ConversationRow::Kind::PinnedHeader) {
        paintHeader(*painter, option.rect, row, look, colors);
        painter->restore();
        return;
    }

    const KeyedViewState *state = viewState();
    const double swipe = state ? state->swipeOffset(row.key) : 0.0;
    // The buttons are painted before the content, so the content covers them except where the
    // swipe has pulled it away.
    if (swipe < 0) {
        paintAction(*painter, markReadButton(option.rect), QColor::fromRgb(m.markReadAction),
            KitIcon::MarkRead, QStringLiteral("标为已读"), look);
        paintAction(*painter, hideButton(option.rect), QColor::fromRgb(m.hideAction),
            KitIcon::EyeOff, QStringLiteral("不显示"), look);
    }

    QColor background = colors.panel;
    if (row.deviceSync)
        background = QColor::fromRgb(
            look.theme->brightness == Brightness::Dark ? m.deviceSyncRowDark : m.deviceSyncRow);
    // Everything after this is drawn relative to the shifted rectangle, because of the translate
    // below; the slots are row-local.
    const QRectF content = QRectF(option.rect).translated(swipe, 0);
    painter->fillRect(content, background);
    // A pressed row gets an 8 percent tint of the primary colour over its background.
    if (state && state->isPressed(row.key)) {
        QColor tint = look.palette().primary;
        tint.setAlphaF(0.08);
        painter->fillRect(content, tint);
    }
    painter->translate(content.topLeft());

    const RowSlots laid = rowSlotsOf(row, option.rect.width(), look);
    const RowFonts fonts = rowFontsOf(look);
    if (row.deviceSync) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        QColor tint = QColor::fromRgb(m.accent);
        tint.setAlphaF(look.metrics.avatarTintAlpha);
        painter->setBrush(tint);
        painter->drawEllipse(laid.avatar);
        QFont emoji = painter->font();
        emoji.setPixelSize(int(m.rowAvatar * 0.5));
        painter->setFont(emoji);
        painter->setPen(colors.text);
        painter->drawText(laid.avatar, Qt::AlignCenter,
            row.mobilePeer ? QStringLiteral("📱") : QStringLiteral("💻"));
        painter->restore();
    } else {
        // The picture is requested at device pixels, so on a 2x screen a 48 avatar asks for 96 by
        // 96.
        const QSize box = (laid.avatar.size() * painter->device()->devicePixelRatioF()).toSize();
        const QImage picture
            = row.avatarUrl.isEmpty() ? QImage() : m_pictures.pictureFor(row.avatarUrl, box);
        RowPainting::paintAvatar(*painter, laid.avatar, row.shownTitle(), picture, look);
    }
    if (row.pinned)
        paintPinBadge(*painter, laid.avatar);

    painter->setFont(fonts.title);
    painter->setPen(colors.text);
    painter->drawText(laid.title, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(fonts.title)
            .elidedText(row.shownTitle(), Qt::ElideRight, laid.title.width()));
    if (!row.time.isEmpty()) {
        painter->setFont(fonts.time);
        painter->setPen(colors.textMuted);
        painter->drawText(laid.time, Qt::AlignRight | Qt::AlignVCenter, row.time);
    }
    painter->setFont(fonts.preview);
    // Any unread count brightens the preview, muted chats included.
    painter->setPen(row.unread > 0 ? colors.text : colors.textMuted);
    painter->drawText(laid.preview, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(fonts.preview).elidedText(row.preview, Qt::ElideRight, laid.preview.width()));
    const UnreadMark mark = unreadMarkOf(row.unread, row.muted);
    if (mark.shown) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // A dot and a pill share the rounded rectangle; only the pill gets the count drawn on it.
        painter->setBrush(unreadMarkColor(mark.dot, background));
        const double radius = laid.unread.height() / 2;
        painter->drawRoundedRect(laid.unread, radius, radius);
        if (!mark.dot) {
            painter->setFont(fonts.pill);
            painter->setPen(QColor::fromRgb(m.onAction));
            painter->drawText(laid.unread, Qt::AlignCenter, mark.text);
        }
        painter->restore();
    }
    // The rule between rows, from the text's left edge.
    painter->setPen(QPen(colors.border, 0));
    // The half-pixel offset puts the zero-width cosmetic line inside the row's last pixel row; it
    // runs from the title's left edge to the full width and moves with the swipe.
    const double y = laid.height - 0.5;
    painter->drawLine(QPointF(laid.title.left(), y), QPointF(option.rect.width(), y));
    painter->restore();
}

} // namespace veyra
