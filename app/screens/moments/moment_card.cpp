/*
 * Lays out and paints one moments post as a list card, with its avatar, name, time, visibility,
 * text, picture grid or video tile, and like and comment actions. slotsOf is the single place that
 * computes geometry, and height, hit parts, the text box and painting all derive from it, so
 * hit-testing matches what is drawn. Text layouts are cached in a LaidTexts keyed by text hash,
 * width, font and line height, and shared through shared_ptr. A TextSlot selects the text mode: a
 * kept cache to lay out and reuse, or a box height when the caller shows the text itself.
 */
#include "screens/moments/moment_card.h"

#include "config.h"
#include "l10n.h"
#include "screens/moments/moment_rules.h"
#include "theme/line_height.h"
#include "theme/theme.h"
#include "utils/text_cut.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/row_painting.h"
#include "widgets/media_picture_loader.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <memory>

namespace veyra {

namespace {

// Fixed sizes of the card's pieces, used as-is at every card width.
constexpr double kAvatar = 40;
constexpr double kVideoWidth = 200;
constexpr double kVideoHeight = 140;
constexpr double kVideoRadius = 8;
constexpr double kSingleRadius = 8;
constexpr double kCellRadius = 6;
// The pictures keep to a phone-wide column, so a wide window does not blow the cells up.
constexpr double kGridMaxWidth = 360;
constexpr double kActionIcon = 18;
constexpr double kActionGap = 24;

// The four fonts a card draws with, resolved from the current look on each call.
struct Fonts
{
    QFont name;
    QFont time;
    QFont content;
    QFont action;
};

// The order of the initialiser matches the fields: name (bold titleSmall), time, content and
// action.
Fonts fontsOf(const KitLook &look)
{
    const VeyTextTheme &text = look.theme->textTheme;
    return { look.font(text.titleSmall, QFont::Bold), look.font(text.labelSmall),
        look.font(text.bodyMedium), look.font(text.labelMedium) };
}

// A count is shown from 1 up. Zero, or any lower value, shows the label word instead, so the
// action never reads "0".
QString likeText(const MomentModel &post)
{
    return post.likeCount >= 1 ? QString::number(post.likeCount) : QStringLiteral("赞");
}

QString commentText(const MomentModel &post)
{
    return post.commentCount >= 1 ? QString::number(post.commentCount) : QStringLiteral("评论");
}

// Where every piece of a card lies at one width: the same for painting and hit-testing.
struct Slots
{
    // Card height in whole pixels, including the one-pixel divider row at the bottom.
    int height = 0;
    QRectF avatar;
    QRectF name;
    QRectF time;
    QRectF lock;
    QRectF visibility;
    QRectF more;
    QPointF contentAt;
    double contentHeight = 0;
    // Null when the text is estimated or when the caller shows it in its own box. Painting draws
    // text only when this is set.
    std::shared_ptr<const MomentCardDelegate::LaidText> content;
    QPointF gridAt;
    MomentImageGrid grid;
    QRectF video;
    QRectF like;
    QRectF comment;
};

} // namespace

// A laid-out post text together with the height it takes at the width it was laid out at.
struct MomentCardDelegate::LaidText
{
    QTextLayout layout;
    double height = 0;
};

namespace {

// The post's text laid out at the width, from the texts kept when there are any.
std::shared_ptr<const MomentCardDelegate::LaidText> contentLayout(const QString &text,
    const Fonts &fonts, double width, const KitLook &look, MomentCardDelegate::LaidTexts *texts)
{
    // Every input that changes the layout goes into the key. For example, a resize to a new width
    // misses the cache and lays the text out again.
    const double lineHeight = look.theme->textTheme.bodyMedium.height;
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(qHash(text))
                            .arg(width)
                            .arg(fonts.content.key())
                            .arg(lineHeight);
    if (texts) {
        // A copy of the stored shared_ptr is returned, so the layout stays alive for this caller
        // even if the cache evicts its entry.
        if (const auto *kept = texts->object(key))
            return *kept;
    }
    auto laid = std::make_shared<MomentCardDelegate::LaidText>();
    laid->layout.setText(withLayoutLineBreaks(text));
    laid->layout.setFont(fonts.content);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid->layout.setTextOption(option);
    // Kept, it keeps its shaped glyphs too, for every paint that follows.
    laid->layout.setCacheEnabled(texts != nullptr);
    // The height comes from VeyLineHeight::layOut at the theme's fixed line height, not from the
    // font's natural leading.
    laid->height = VeyLineHeight::layOut(laid->layout, width, lineHeight);
    if (texts)
        texts->insert(key, new std::shared_ptr<const MomentCardDelegate::LaidText>(laid));
    return laid;
}

// Where a card's pieces lie; estimated, its text's height is told from its characters alone.
Slots slotsOf(const MomentRow &row, int width, const KitLook &look, bool estimated = false,
    const MomentCardDelegate::TextSlot &text = {})
{
    const VeyKitMetrics &m = look.metrics;
    const Fonts fonts = fontsOf(look);
    const MomentModel &post = row.post;
    Slots laid;
    const double pad = m.listPadding;
    double top = m.listVerticalPadding;
    const double right = width - pad;
    laid.avatar = QRectF(pad, top, kAvatar, kAvatar);
    const double textLeft = laid.avatar.right() + m.listGap;
    double nameRight = right;
    // Only the owner's card reserves a square "more" button at the top right, and the name stops
    // chipSpacing short of it.
    if (row.own) {
        laid.more = QRectF(right - m.listAction, top, m.listAction, m.listAction);
        nameRight = laid.more.left() - m.chipSpacing;
    }
    const double nameHeight = QFontMetricsF(fonts.name).height();
    const double timeHeight = QFontMetricsF(fonts.time).height();
    // Clamped at zero so that a very narrow card yields an empty name box rather than a negative
    // width.
    laid.name = QRectF(textLeft, top, std::max(0.0, nameRight - textLeft), nameHeight);
    const double timeTop = laid.name.bottom() + m.listLineGap;
    const double timeWidth = QFontMetricsF(fonts.time).horizontalAdvance(row.timeLabel);
    laid.time = QRectF(textLeft, timeTop, timeWidth, timeHeight);
    // The lock and visibility label appear only on the owner's restricted posts. The lock is a
    // square as tall as the time line, and the label follows 2 pixels after it.
    if (row.own && post.isRestricted()) {
        laid.lock = QRectF(laid.time.right() + m.chipSpacing / 2, timeTop, timeHeight, timeHeight);
        const QString label = momentVisibilityLabel(post.visibility);
        laid.visibility = QRectF(laid.lock.right() + 2, timeTop,
            QFontMetricsF(fonts.time).horizontalAdvance(label) + 1, timeHeight);
    }
    // The body starts below whichever is lower, the avatar or the time line.
    top = std::max(laid.avatar.bottom(), laid.time.bottom()) + m.chipSpacing;

    const double bodyWidth = std::max(1.0, right - textLeft);
    // Branch order matters: a caller's box height wins over estimation. Estimation sets only the
    // height and leaves content null, so nothing is painted from an estimated layout.
    if (!row.content.isEmpty() && text.boxHeight) {
        // The caller shows the text there.
        laid.contentAt = QPointF(textLeft, top);
        laid.contentHeight = *text.boxHeight;
        top += laid.contentHeight + m.chipSpacing;
    } else if (!row.content.isEmpty() && estimated) {
        laid.contentHeight = RowPainting::estimatedTextSize(row.content, fonts.content, bodyWidth,
            VeyLineHeight::lineSpacing(fonts.content, look.theme->textTheme.bodyMedium.height))
                                 .height();
        top += laid.contentHeight + m.chipSpacing;
    } else if (!row.content.isEmpty()) {
        laid.content = contentLayout(row.content, fonts, bodyWidth, look, text.kept);
        laid.contentAt = QPointF(textLeft, top);
        laid.contentHeight = laid.content->height;
        top += laid.contentHeight + m.chipSpacing;
    }
    if (!post.images.isEmpty()) {
        laid.gridAt = QPointF(textLeft, top);
        // Capped at kGridMaxWidth. A bodyWidth of 600 gives a 360-wide grid, while 316 stays 316.
        laid.grid = momentImageGrid(int(post.images.size()), std::min(bodyWidth, kGridMaxWidth));
        top += laid.grid.height + m.chipSpacing;
    }
    if (post.hasVideo()) {
        // The video tile is a fixed 200 by 140 at any width.
        laid.video = QRectF(textLeft, top, kVideoWidth, kVideoHeight);
        top += kVideoHeight + m.chipSpacing;
    }
    const double actionHeight = m.listAction;
    const QFontMetricsF actionMetrics(fonts.action);
    // Icon, two line gaps, then the label. Painting offsets the label by the same icon-plus-gaps,
    // so the text sits inside this box.
    const double likeWidth
        = kActionIcon + m.listLineGap * 2 + actionMetrics.horizontalAdvance(likeText(post));
    laid.like = QRectF(textLeft, top, likeWidth, actionHeight);
    const double commentWidth
        = kActionIcon + m.listLineGap * 2 + actionMetrics.horizontalAdvance(commentText(post));
    laid.comment = QRectF(laid.like.right() + kActionGap, top, commentWidth, actionHeight);
    top += actionHeight + m.listVerticalPadding;
    // Rounded up to a whole pixel, then one more row for the divider drawn at height - 0.5.
    laid.height = qCeil(top) + 1; // the divider
    return laid;
}

// Two mirrored cubic curves run from the bottom point at 90% of the height up to the notch at 30%.
// The heart is filled when liked and otherwise outlined with a 1.6 round pen.
void paintHeart(QPainter &painter, const QRectF &box, const QColor &color, bool filled)
{
    const double w = box.width();
    const double h = box.height();
    QPainterPath path;
    path.moveTo(box.left() + w / 2, box.top() + h * 0.9);
    path.cubicTo(box.left() - w * 0.05, box.top() + h * 0.5, box.left() + w * 0.1,
        box.top() + h * 0.05, box.left() + w / 2, box.top() + h * 0.3);
    path.cubicTo(box.left() + w * 0.9, box.top() + h * 0.05, box.left() + w * 1.05,
        box.top() + h * 0.5, box.left() + w / 2, box.top() + h * 0.9);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    } else {
        painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPath(path);
    painter.restore();
}

QImage pictureAt(MediaPictureLoader &pictures, const QString &url, const QSizeF &box, bool cover,
    const QWidget *place)
{
    // Pictures are asked for in device pixels. A 40 by 40 avatar on a ratio-2 screen requests 80
    // by 80. With no widget, the ratio is taken as 1.
    const double ratio = place ? place->devicePixelRatioF() : 1.0;
    const QSize pixels = (box * ratio).toSize();
    // A missing URL or a zero-sized box yields a null image, and callers treat that as a picture
    // not yet available.
    if (url.isEmpty() || pixels.isEmpty())
        return {};
    return pictures.pictureFor(buildMediaUrl(url), pixels, cover);
}

// While no picture is available, including an empty URL, the slot shows a rounded input-fill tile
// with a centred picture icon no larger than the box.
void paintPictureSlot(QPainter &painter, MediaPictureLoader &pictures, const QRectF &box,
    const QString &url, double radius, const QWidget *place, const KitLook &look)
{
    const QImage picture = pictureAt(pictures, url, box.size(), true, place);
    if (!picture.isNull()) {
        RowPainting::paintPicture(painter, box, picture, true, CornerRadii::all(radius));
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.palette().inputFill);
    painter.drawPath(RowPainting::roundedBox(box, CornerRadii::all(radius)));
    const double side = std::min({ look.metrics.mediaErrorIconSize, box.width(), box.height() });
    paintKitIcon(painter, KitIcon::Picture,
        QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
        look.palette().muted);
    painter.restore();
}

} // namespace

// Only the post, name and content are filled here. The time label, own and authorAction keep their
// default values.
MomentRow momentRowOf(const MomentModel &post)
{
    MomentRow row;
    row.post = post;
    row.name = oneLine(momentAuthorName(post.user));
    // A missing content value becomes an empty string, which the layout treats as a post with no
    // text.
    row.content = shownText(post.content.value_or(QString()));
    return row;
}

QString MomentCardModel::textOf(const MomentRow &row) const
{
    return row.name + QStringLiteral(": ") + row.content;
}

MomentCardDelegate::MomentCardDelegate(MediaPictureLoader &pictures, QObject *parent)
    : RowDelegate(parent)
    , m_pictures(pictures)
    , m_texts(32)
{
    repaintOnPictures(pictures);
}

// Lays the text out for real, through the cache if the slot carries one, or uses the slot's box
// height.
int MomentCardDelegate::heightOf(
    const MomentRow &row, int width, const QWidget *place, const TextSlot &text)
{
    return slotsOf(row, width, KitLook::at(place), false, text).height;
}

// Passing a box height skips laying out the text. The box runs from the text's top-left corner to
// the right padding and is at least 1 wide.
QRect MomentCardDelegate::textBoxOf(
    const MomentRow &row, int width, const QWidget *place, int height)
{
    const KitLook look = KitLook::at(place);
    const Slots laid = slotsOf(row, width, look, false, TextSlot { nullptr, height });
    const int right = int(width - look.metrics.listPadding);
    const QPoint at = laid.contentAt.toPoint();
    return QRect(at.x(), at.y(), std::max(1, right - at.x()), height);
}

// Hit parts come from the same slots as painting. The avatar counts only with authorAction, and
// "more" only on the owner's card. Each non-empty picture cell is named "image:i" by its index
// into the post's images. Like and comment are always present.
QList<RowPart> MomentCardDelegate::partsOf(
    const MomentRow &row, int width, const QWidget *place, const TextSlot &text)
{
    const Slots laid = slotsOf(row, width, KitLook::at(place), false, text);
    QList<RowPart> parts;
    if (row.authorAction)
        parts.append({ RowPart::Kind::Avatar, laid.avatar.toAlignedRect() });
    if (row.own)
        parts.append({ RowPart::Kind::Action, laid.more.toAlignedRect(), QStringLiteral("more") });
    for (qsizetype i = 0; i < laid.grid.cells.size(); ++i) {
        const QRectF cell = laid.grid.cells[i].translated(laid.gridAt);
        if (!cell.isEmpty())
            parts.append(
                { RowPart::Kind::Action, cell.toAlignedRect(), QStringLiteral("image:%1").arg(i) });
    }
    if (!laid.video.isNull())
        parts.append(
            { RowPart::Kind::Action, laid.video.toAlignedRect(), QStringLiteral("video") });
    parts.append({ RowPart::Kind::Action, laid.like.toAlignedRect(), QStringLiteral("like") });
    parts.append(
        { RowPart::Kind::Action, laid.comment.toAlignedRect(), QStringLiteral("comment") });
    return parts;
}

RowGeometry MomentCardDelegate::layOut(
    const QModelIndex &index, int width, const QWidget *place) const
{
    const MomentRow row = index.data(KeyedListModel::RowRole).value<MomentRow>();
    // Two separate slot passes share m_texts, so the second one finds the text already laid out.
    return RowGeometry { heightOf(row, width, place, TextSlot { &m_texts }),
        partsOf(row, width, place, TextSlot { &m_texts }) };
}

std::optional<int> MomentCardDelegate::estimatedHeight(
    const QModelIndex &index, int width, const QWidget *place) const
{
    // A text's layout costs by its length; below this it costs too little to guess.
    constexpr qsizetype kEstimatedFrom = 1000;
    const MomentRow row = index.data(KeyedListModel::RowRole).value<MomentRow>();
    // Short texts get nullopt, and the caller then lays them out exactly. Only long texts are
    // estimated, and the estimated height may differ from the laid-out one.
    if (row.content.size() < kEstimatedFrom)
        return std::nullopt;
    return slotsOf(row, width, KitLook::at(place), true).height;
}

void MomentCardDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const MomentRow row = index.data(KeyedListModel::RowRole).value<MomentRow>();
    // In a list, the card always ends with its divider.
    paintCard(*painter, option.rect, row, option.widget, true, m_pictures, TextSlot { &m_texts });
}

void MomentCardDelegate::paintCard(QPainter &painter, const QRect &box, const MomentRow &row,
    const QWidget *place, bool divider, MediaPictureLoader &pictures, const TextSlot &text)
{
    const KitLook look = KitLook::at(place);
    const VeyPalette &palette = look.palette();
    const Fonts fonts = fontsOf(look);
    const Slots laid = slotsOf(row, box.width(), look, false, text);
    const MomentModel &post = row.post;
    const QString &name = row.name;

    painter.save();
    // From here on, every slot is in card-local coordinates.
    painter.translate(box.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);

    const QString avatarUrl = post.user.avatarUrl.value_or(QString());
    // White on the light theme's green-grey in either theme: white on the dark theme's paler
    // green would hardly read.
    RowPainting::paintAvatar(painter, laid.avatar, name.isEmpty() ? QStringLiteral("?") : name,
        pictureAt(pictures, avatarUrl, laid.avatar.size(), true, place), look,
        RowPainting::LetterDisc { VeyTheme::lightPalette().primary, VeyTheme::paper() });

    painter.setFont(fonts.name);
    painter.setPen(palette.text);
    // The name is elided at the right to the width left beside the "more" button.
    painter.drawText(laid.name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(fonts.name).elidedText(name, Qt::ElideRight, laid.name.width()));
    painter.setFont(fonts.time);
    painter.setPen(palette.secondaryText);
    painter.drawText(laid.time, Qt::AlignLeft | Qt::AlignVCenter, row.timeLabel);
    if (!laid.lock.isNull()) {
        paintKitIcon(
            painter, KitIcon::Lock, laid.lock.adjusted(1, 1, -1, -1), palette.secondaryText);
        painter.drawText(laid.visibility, Qt::AlignLeft | Qt::AlignVCenter,
            momentVisibilityLabel(post.visibility));
    }
    if (row.own) {
        // The icon takes 80% of listIcon and is centred in the "more" square by an equal inset on
        // each side.
        const double inset = (laid.more.width() - look.metrics.listIcon * 0.8) / 2;
        paintKitIcon(painter, KitIcon::MoreHorizontal,
            laid.more.adjusted(inset, inset, -inset, -inset), palette.secondaryText);
    }

    if (laid.content) {
        painter.setPen(palette.text);
        // Only the lines in sight: the device is the list's viewport or the detail page.
        const QRectF device(0, 0, painter.device()->width(), painter.device()->height());
        // The device rect is mapped back through the inverted transform into card coordinates and
        // passed as the clip, so the layout skips lines outside the visible area.
        laid.content->layout.draw(
            &painter, laid.contentAt, {}, painter.transform().inverted().mapRect(device));
    }

    if (!laid.grid.cells.isEmpty()) {
        // A grid with zero columns is a single picture, which gets the larger corner radius.
        const bool single = laid.grid.columns == 0;
        painter.save();
        // Clipped to the grid's bounds so that cover-cropped pictures cannot spill past it.
        painter.setClipRect(QRectF(laid.gridAt, QSizeF(laid.grid.width, laid.grid.height)));
        for (qsizetype i = 0; i < laid.grid.cells.size(); ++i) {
            const QRectF cell = laid.grid.cells[i].translated(laid.gridAt);
            if (!cell.isEmpty())
                paintPictureSlot(painter, pictures, cell, post.images[i],
                    single ? kSingleRadius : kCellRadius, place, look);
        }
        painter.restore();
    }

    if (!laid.video.isNull()) {
        // The video is a plain rounded tile in the text colour with a play icon in the surface
        // colour, and no thumbnail.
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.text);
        painter.drawRoundedRect(laid.video, kVideoRadius, kVideoRadius);
        const double side = look.metrics.emptyIcon * 0.75;
        paintKitIcon(painter, KitIcon::Play,
            QRectF(laid.video.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
            palette.surface);
    }

    // A liked post draws a filled heart, and its count, in the error colour. Otherwise both use an
    // outline in secondary text.
    const QColor likeColor = post.liked ? palette.error : palette.secondaryText;
    // Like and comment share the same top and height, so one icon top centres both icons.
    const double iconTop = laid.like.center().y() - kActionIcon / 2;
    paintHeart(painter, QRectF(laid.like.left(), iconTop, kActionIcon, kActionIcon), likeColor,
        post.liked);
    painter.setFont(fonts.action);
    painter.setPen(likeColor);
    painter.drawText(laid.like.adjusted(kActionIcon + look.metrics.listLineGap * 2, 0, 0, 0),
        Qt::AlignLeft | Qt::AlignVCenter, likeText(post));
    paintKitIcon(painter, KitIcon::ChatBubble,
        QRectF(laid.comment.left(), iconTop, kActionIcon, kActionIcon), palette.secondaryText);
    painter.setPen(palette.secondaryText);
    painter.drawText(laid.comment.adjusted(kActionIcon + look.metrics.listLineGap * 2, 0, 0, 0),
        Qt::AlignLeft | Qt::AlignVCenter, commentText(post));

    if (divider) {
        painter.setPen(QPen(palette.line, 1));
        // Drawn on the pixel row reserved by the +1 in slotsOf. The half-pixel offset puts the
        // 1-wide pen exactly on that row.
        painter.drawLine(QPointF(look.metrics.listPadding, laid.height - 0.5),
            QPointF(box.width() - look.metrics.listPadding, laid.height - 0.5));
    }
    painter.restore();
}

} // namespace veyra
