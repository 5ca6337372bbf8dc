/*
 * Lays out and paints the rows of a merged-forward list. Each forwarded item becomes one row,
 * except a text shown whole, which is split into pieces with one row per piece, so a long text is
 * spread over many rows. Slots holds every rectangle of a row and is computed the same way for
 * sizing, painting and hit areas. Laid pieces are cached by key in LaidPiece. When LayoutShare
 * leaves no room in a turn, the delegate records the work in m_told, answers an estimated height,
 * and lays the piece out on a zero timer, emitting textLaidOut per key so that row is measured
 * again.
 */
#include "screens/chat/merged/merged_forward_list.h"

#include "models/content_preview.h"
#include "theme/line_height.h"
#include "theme/theme.h"
#include "utils/text_cut.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/laid_piece.h"
#include "widgets/layout_share.h"
#include "widgets/list/row_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <atomic>
#include <memory>

namespace veyra {

namespace {

const QColor kBrokenGround(0xF0, 0xED, 0xE6);

constexpr double kSide = 16; // the list's margin left and right
constexpr double kRowGap = 12;
constexpr double kItemLineGap = 4;
constexpr double kBubblePadX = 10;
constexpr double kBubblePadY = 8;
constexpr double kItemIcon = 16;
constexpr double kIconGap = 6;
// Pictures take a fixed 120 px square, whatever the image's own size.
constexpr double kPicture = 120;
// File names wrap at 200 px at most, and narrower only when the row leaves less room.
constexpr double kFileNameWidth = 200;
// How far a text's bubble runs on past the rows of its inner pieces, beyond their corners.
constexpr double kBubbleRunOn = 24;

// Cuts single-line fields to MergedForwardItem::kLineLimit.
QString lineCut(const QString &text)
{
    return leftWithin(text, MergedForwardItem::kLineLimit);
}

// The room a text has beside its bubble's padding in a row of that width.
double textRoomOf(double width)
{
    // Never below 1, so a row narrower than its margins still lays out. A width of 300 gives 300 −
    // 32 − 20 = 248.
    return std::max(1.0, width - 2 * kSide - 2 * kBubblePadX);
}

// Each delegate takes its own serial, so its cached pieces never share keys with another
// delegate's. The first serial handed out is 1.
quint64 nextDelegateSerial()
{
    static std::atomic<quint64> serial { 0 };
    return ++serial;
}

struct Fonts
{
    QFont small;
    QFont body;
    QFont time;
    // Taken from the theme's bodyMedium height and passed to the line layout of texts and pieces.
    double bodyLineHeight = 1;
};

Fonts fontsOf(const KitLook &look)
{
    const VeyTextTheme &text = look.theme->textTheme;
    Fonts fonts { look.font(text.bodySmall), look.font(text.bodyMedium), look.font(text.bodySmall),
        text.bodyMedium.height };
    // The time font is 90% of the small font. In pixels it is rounded and kept at least 1, so 12
    // px becomes 11 (10.8 rounded); otherwise its point size is scaled.
    if (fonts.time.pixelSize() > 0)
        fonts.time.setPixelSize(qMax(1, qRound(fonts.time.pixelSize() * 0.9)));
    else
        fonts.time.setPointSizeF(fonts.time.pointSizeF() * 0.9);
    return fonts;
}

// A text laid out in lines of at most `width`, broken where the text breaks too; with `maxLines`,
// the last line shown ends in an ellipsis when more would follow.
std::shared_ptr<QTextLayout> wrapped(
    const QString &text, const QFont &font, double width, double lineHeight, int maxLines = 0)
{
    auto layout = std::make_shared<QTextLayout>(withLayoutLineBreaks(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    VeyLineHeight::layOut(*layout, width, lineHeight);
    // Without a limit, or when the text already fits, the first layout is the answer.
    if (maxLines <= 0 || layout->lineCount() <= maxLines)
        return layout;
    // The last line shown holds the rest of the text, its breaks as blanks, cut to the width.
    const int lastStart = layout->lineAt(maxLines - 1).textStart();
    const QString last = QFontMetricsF(font).elidedText(
        withBreaksAsBlanks(text.mid(lastStart)), Qt::ElideRight, width);
    // The shortened text goes through the same steps again with the same limit.
    return wrapped(text.left(lastStart) + last, font, width, lineHeight, maxLines);
}

double naturalWidth(const QTextLayout &layout)
{
    double widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    // Rounded up, so a bubble sized from it does not clip the widest line.
    return std::ceil(widest);
}

double layoutHeight(const QTextLayout &layout)
{
    if (layout.lineCount() == 0)
        return 0;
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    // Runs to the last line's bottom, so the spacing set by the line height is included.
    return std::ceil(last.y() + last.height());
}

// Where everything of one row lies; the same for layout, painting and hit-testing.
struct Slots
{
    int height = 0;
    QRectF sender;
    QString senderText;
    QRectF bubble; // empty when the content stands without one
    QRectF picture;
    std::optional<KitIcon> icon;
    QRectF iconBox;
    std::shared_ptr<QTextLayout> text;
    std::shared_ptr<const LaidPiece> piece; // of a text shown whole
    QPointF textAt;
    bool textMuted = false; // a picture without an address: grey, without a bubble
    QRectF link;
    QRectF time;
    QString timeText;
};

// The count row: one body line, a gap above and below it, a 1 px rule, and half a gap under that.
// With a line height of 20 this gives 12 + 20 + 12 + 1 + 6 = 51; sender marks where the text line
// sits.
Slots countSlots(const KitLook &look)
{
    const Fonts fonts = fontsOf(look);
    Slots laid;
    const double lineHeight = QFontMetricsF(fonts.body).height();
    laid.sender = QRectF(kSide, kRowGap, 0, lineHeight);
    laid.height = qCeil(kRowGap + lineHeight + kRowGap + 1 + kRowGap / 2);
    return laid;
}

Slots itemSlots(const MergedForwardRow &row, int width, const KitLook &look)
{
    const MergedForwardItem &item = row.item;
    const Fonts fonts = fontsOf(look);
    const double room = std::max(0.0, width - 2 * kSide);
    Slots laid;
    double y = kRowGap / 2;
    laid.senderText = mergedForwardSender(item);
    laid.sender = QRectF(kSide, y, room, QFontMetricsF(fonts.small).height());
    y = laid.sender.bottom() + kItemLineGap;

    const QString &type = item.contentType;
    const std::optional<QString> text = mergedForwardContentText(item);
    // No text means a picture with an address: it gets a fixed square and no bubble.
    if (!text) {
        laid.picture = QRectF(kSide, y, kPicture, kPicture);
        y = laid.picture.bottom();
    } else {
        double textRoom = std::max(0.0, room - 2 * kBubblePadX);
        int maxLines = 0;
        // An image without an address shows its label grey and without a bubble. Audio and files
        // get an icon, and a file name is held to 200 px and two lines.
        if (type == QStringLiteral("image")) {
            laid.textMuted = true;
        } else if (type == QStringLiteral("audio")) {
            laid.icon = KitIcon::SoundWave;
        } else if (type == QStringLiteral("file")) {
            laid.icon = KitIcon::File;
            textRoom = kFileNameWidth;
            maxLines = 2;
        }
        const double iconRoom = laid.icon ? kItemIcon + kIconGap : 0;
        // Only a video with an address gets the "打开" link beside its text.
        const bool link = type == QStringLiteral("video") && !item.mediaUrl.isEmpty();
        const double linkWidth = link
            ? std::ceil(QFontMetricsF(fonts.body).horizontalAdvance(QStringLiteral("打开")))
            : 0;
        // The text room is clamped to what the row leaves after the padding and the icon, so a
        // narrow row narrows even a file name.
        textRoom = std::max(0.0, std::min(textRoom, room - 2 * kBubblePadX - iconRoom));
        laid.text = wrapped(*text, fonts.body, textRoom, fonts.bodyLineHeight, maxLines);
        const QSizeF textSize(naturalWidth(*laid.text), layoutHeight(*laid.text));
        // pad is 0 for muted text, so its box hugs the text with no padding and no bubble is kept.
        const double pad = laid.textMuted ? 0 : 1;
        const double inner = iconRoom + textSize.width() + (link ? kIconGap + linkWidth : 0);
        const QRectF box(
            kSide, y, inner + 2 * kBubblePadX * pad, textSize.height() + 2 * kBubblePadY * pad);
        if (!laid.textMuted)
            laid.bubble = box;
        const double left = box.left() + kBubblePadX * pad;
        const double top = box.top() + kBubblePadY * pad;
        if (laid.icon) {
            // A file's icon sits at the first line, since the name may wrap to two lines; other
            // icons are centred on the text.
            const double iconTop
                = type == QStringLiteral("file") ? top : top + (textSize.height() - kItemIcon) / 2;
            laid.iconBox = QRectF(left, iconTop, kItemIcon, kItemIcon);
        }
        laid.textAt = QPointF(left + iconRoom, top);
        if (link)
            laid.link = QRectF(
                laid.textAt.x() + textSize.width() + kIconGap, top, linkWidth, textSize.height());
        y = box.bottom();
    }
    y += kItemLineGap;
    laid.timeText = row.time;
    laid.time = QRectF(kSide, y, room, QFontMetricsF(fonts.time).height());
    // The row's height ends half a gap below the time line.
    laid.height = qCeil(laid.time.bottom() + kRowGap / 2);
    return laid;
}

// A row of a text shown whole: the sender above its first piece, the time below its last, and the
// bubble around the pieces, running on past the row where a piece follows or goes before.
// Without the piece laid out, its height is told.
Slots pieceSlots(const MergedForwardRow &row, int width, const KitLook &look,
    const std::shared_ptr<const LaidPiece> &piece)
{
    const Fonts fonts = fontsOf(look);
    const double room = std::max(0.0, width - 2 * kSide);
    const double textRoom = textRoomOf(width);
    Slots laid;
    // A middle or last piece starts at the row's top with no sender.
    double y = 0;
    // The bubble starts 24 px above the row. Painting clips to the row, so adjacent piece rows
    // show one continuous bubble.
    double bubbleTop = -kBubbleRunOn;
    if (row.isFirstPiece()) {
        y = kRowGap / 2;
        laid.senderText = mergedForwardSender(row.item);
        laid.sender = QRectF(kSide, y, room, QFontMetricsF(fonts.small).height());
        y = laid.sender.bottom() + kItemLineGap;
        bubbleTop = y;
        y += kBubblePadY;
    }
    laid.piece = piece;
    laid.textAt = QPointF(kSide + kBubblePadX, y);
    // Without a laid piece, the height estimated from the body font's widths stands in until the
    // layout arrives.
    y += piece ? piece->height()
               : LaidPiece::estimatedHeight(
                   row.piece, LaidPiece::widthsOf(fonts.body, fonts.bodyLineHeight), textRoom);
    double bubbleBottom = 0;
    if (row.isLastPiece()) {
        y += kBubblePadY;
        bubbleBottom = y;
        y += kItemLineGap;
        laid.timeText = row.time;
        laid.time = QRectF(kSide, y, room, QFontMetricsF(fonts.time).height());
        laid.height = qCeil(laid.time.bottom() + kRowGap / 2);
    } else {
        laid.height = qCeil(y);
        // A bubble not closed in this row runs 24 px past its bottom, into the next piece's row.
        bubbleBottom = laid.height + kBubbleRunOn;
    }
    // A text of one piece has a bubble as wide as its lines; one of several, the room's width.
    const double textWidth
        = row.pieceCount == 1 && piece ? std::ceil(piece->naturalWidth()) : textRoom;
    laid.bubble = QRectF(kSide, bubbleTop, textWidth + 2 * kBubblePadX, bubbleBottom - bubbleTop);
    return laid;
}

} // namespace

QString mergedForwardSender(const MergedForwardItem &item)
{
    // An empty sender shows as 未知, and breaks in a name become blanks so it stays on one line.
    return item.senderName.isEmpty() ? QStringLiteral("未知") : withBreaksAsBlanks(item.senderName);
}

std::optional<QString> mergedForwardContentText(const MergedForwardItem &item)
{
    const QString &type = item.contentType;
    // A picture with an address is shown itself, and a voice item by its length.
    if (type == QLatin1String("image") && !item.mediaUrl.isEmpty())
        return std::nullopt;
    if (type == QLatin1String("audio"))
        return QStringLiteral("%1\"").arg(item.duration);
    // A file's name shows in two lines at most.
    const QString content
        = type == QLatin1String("file") ? fewLines(item.content, 2) : item.content;
    // Empty content passes as none, so contentPreview can pick the type's own label; an empty
    // preview falls back to [消息].
    const QString text = contentPreview(
        type, content.isEmpty() ? std::nullopt : std::optional(content), PreviewPlace::MergedItem);
    return text.isEmpty() ? QStringLiteral("[消息]") : text;
}

bool showsWholeText(const MergedForwardItem &item)
{
    // Only items whose content is not empty and whose type is none of these five are split into
    // pieces.
    static const QStringList kLabelled { QStringLiteral("image"), QStringLiteral("audio"),
        QStringLiteral("file"), QStringLiteral("video"), QStringLiteral("merged") };
    return !item.content.isEmpty() && !kLabelled.contains(item.contentType);
}

QList<MergedForwardRow> mergedForwardRows(
    const QString &key, const MergedForwardItem &item, const QString &time)
{
    MergedForwardRow row;
    row.key = key;
    row.item = item;
    row.time = time;
    if (!showsWholeText(item))
        return { row };
    const QList<TextPiece> pieces = textPieces(item.content);
    QList<MergedForwardRow> rows;
    rows.reserve(pieces.size());
    // Every piece row carries the same total piece count and the same item.
    row.pieceCount = int(pieces.size());
    for (int i = 0; i < pieces.size(); ++i) {
        // The first piece keeps the item's key, and later ones get key.index, e.g. "m7", "m7.1",
        // "m7.2". This keeps keys unique while the first matches an unsplit row's key.
        row.key = i == 0 ? key : QStringLiteral("%1.%2").arg(key).arg(i);
        row.piece = pieces.at(i);
        row.pieceIndex = i;
        rows.append(row);
    }
    return rows;
}

MergedForwardItem MergedForwardItem::from(const Json &value)
{
    MergedForwardItem item;
    // Anything but an object gives a default item.
    if (!value.is_object())
        return item;
    item.senderName = lineCut(json::lenientString(value, "sender_name").value_or(QString()));
    item.contentType
        = lineCut(json::lenientString(value, "content_type").value_or(QStringLiteral("text")));
    item.content = json::lenientString(value, "content").value_or(QString());
    item.mediaUrl = lineCut(json::lenientString(value, "media_url").value_or(QString()));
    // createdAt stays unset when absent, rather than becoming an empty string.
    if (const std::optional<QString> createdAt = json::lenientString(value, "created_at"))
        item.createdAt = lineCut(*createdAt);
    item.duration = json::lenientInt(value, "duration").value_or(0);
    return item;
}

MergedForwardItem MergedForwardItem::from(const QVariant &value)
{
    MergedForwardItem item;
    // Only a QVariantMap is read; anything else gives a default item.
    if (value.typeId() != QMetaType::QVariantMap)
        return item;
    const QVariantMap map = value.toMap();
    const auto text = [&map](const QString &key) -> std::optional<QString> {
        const QVariant found = map.value(key);
        // Only real strings count, so a number stored under a text key is treated as missing.
        if (found.typeId() != QMetaType::QString)
            return std::nullopt;
        return found.toString();
    };
    item.senderName = lineCut(text(QStringLiteral("sender_name")).value_or(QString()));
    // A missing content_type keeps the default item's type.
    item.contentType = lineCut(text(QStringLiteral("content_type")).value_or(item.contentType));
    item.content = text(QStringLiteral("content")).value_or(QString());
    item.mediaUrl = lineCut(text(QStringLiteral("media_url")).value_or(QString()));
    if (const std::optional<QString> createdAt = text(QStringLiteral("created_at")))
        item.createdAt = lineCut(*createdAt);
    const QVariant duration = map.value(QStringLiteral("duration"));
    bool whole = false;
    const qint64 seconds = duration.toLongLong(&whole);
    // duration is taken only from a whole number that is neither a string nor a bool, so "5" or
    // true leave it unchanged.
    if (whole && duration.typeId() != QMetaType::QString && duration.typeId() != QMetaType::Bool)
        item.duration = seconds;
    return item;
}

QVariantMap MergedForwardItem::toVariant() const
{
    QVariantMap map {
        { QStringLiteral("sender_name"), senderName },
        { QStringLiteral("content_type"), contentType },
        { QStringLiteral("content"), content },
        { QStringLiteral("media_url"), mediaUrl },
        { QStringLiteral("duration"), duration },
    };
    // Written only when set, so reading the map back with from keeps createdAt unset.
    if (createdAt)
        map.insert(QStringLiteral("created_at"), *createdAt);
    return map;
}

// Emits dataChanged for the keyed row, so the view lays it out again; an unknown key is ignored.
void MergedForwardModel::remeasure(const QString &key)
{
    const int row = rowOf(key);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

QString MergedForwardModel::textOf(const MergedForwardRow &row) const
{
    // A count row gives its count text, a first piece or single row its sender name, and any later
    // piece its own text.
    if (row.isCount)
        return row.countText;
    return row.isFirstPiece() ? row.item.senderName
                              : pieceText(row.item.content, row.piece).toString();
}

MergedForwardDelegate::MergedForwardDelegate(PictureSource pictures, QObject *parent)
    : RowDelegate(parent)
    , m_pictures(std::move(pictures))
    , m_serial(nextDelegateSerial())
{ }

QString MergedForwardDelegate::pieceKey(
    const MergedForwardRow &row, double width, const QFont &font) const
{
    // The key ties a laid piece to this delegate, the row, the text room and the font, so any
    // change of width or font lays it out anew.
    return QStringLiteral("merged|%1|%2|%3|%4")
        .arg(m_serial)
        .arg(row.key)
        .arg(width)
        .arg(font.key());
}

std::optional<int> MergedForwardDelegate::estimatedHeight(
    const QModelIndex &index, int width, const QWidget *place) const
{
    const auto row = index.data(KeyedListModel::RowRole).value<MergedForwardRow>();
    // Only a text of two or more pieces that is not yet laid out gets an estimate; all other rows
    // answer none.
    if (row.isCount || row.pieceCount < 2)
        return std::nullopt;
    const KitLook look = KitLook::at(place);
    const Fonts fonts = fontsOf(look);
    // Uses the same text room as laidPiece, so the key matches the cached piece.
    if (LaidPiece::kept(pieceKey(row, textRoomOf(width), fonts.body)))
        return std::nullopt;
    return pieceSlots(row, width, look, nullptr).height;
}

RowGeometry MergedForwardDelegate::layOut(
    const QModelIndex &index, int width, const QWidget *place) const
{
    const auto row = index.data(KeyedListModel::RowRole).value<MergedForwardRow>();
    const KitLook look = KitLook::at(place);
    if (row.isCount)
        return { countSlots(look).height, {} };
    if (showsWholeText(row.item)) {
        const Fonts fonts = fontsOf(look);
        // May be null when this turn's layout share is spent; pieceSlots then falls back to the
        // estimated height.
        const auto piece = laidPiece(row, width, fonts.body, fonts.bodyLineHeight);
        return { pieceSlots(row, width, look, piece).height, {} };
    }
    const Slots laid = itemSlots(row, width, look);
    RowGeometry geometry;
    geometry.height = laid.height;
    // The video link and the picture become action parts at the rectangles where they are painted.
    if (!laid.link.isNull())
        geometry.parts.append({ RowPart::Kind::Action, laid.link.toRect(), openVideoPart() });
    if (!laid.picture.isNull())
        geometry.parts.append({ RowPart::Kind::Action, laid.picture.toRect(), picturePart() });
    return geometry;
}

void MergedForwardDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto row = index.data(KeyedListModel::RowRole).value<MergedForwardRow>();
    const KitLook look = KitLook::at(option.widget);
    const VeyPalette &palette = look.palette();
    const Fonts fonts = fontsOf(look);
    painter->save();
    // Clipping and translating let every Slots rectangle be used relative to the row's top left.
    painter->setClipRect(option.rect);
    painter->translate(option.rect.topLeft());
    const double width = option.rect.width();

    if (row.isCount) {
        const Slots laid = countSlots(look);
        painter->setFont(fonts.body);
        painter->setPen(palette.secondaryText);
        painter->drawText(QRectF(kSide, laid.sender.top(), width - 2 * kSide, laid.sender.height()),
            Qt::AlignLeft | Qt::AlignVCenter, row.countText);
        painter->fillRect(
            QRectF(kSide, laid.sender.bottom() + kRowGap, width - 2 * kSide, 1), palette.line);
        painter->restore();
        return;
    }

    Slots laid;
    if (showsWholeText(row.item)) {
        const auto piece = laidPiece(row, width, fonts.body, fonts.bodyLineHeight);
        // A row told before is measured again from the event loop, not in the middle of painting.
        if (m_told.contains(row.key))
            followUpSoon();
        laid = pieceSlots(row, option.rect.width(), look, piece);
    } else {
        laid = itemSlots(row, option.rect.width(), look);
    }
    painter->setFont(fonts.small);
    painter->setPen(palette.secondaryText);
    painter->drawText(laid.sender, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(fonts.small)
            .elidedText(laid.senderText, Qt::ElideRight, laid.sender.width()));

    if (!laid.picture.isNull()) {
        // The picture is requested at device pixels: 120 logical at a ratio of 2 asks for 240×240.
        const QSize box = (laid.picture.size() * painter->device()->devicePixelRatioF()).toSize();
        // Without a source, the picture shows as broken; a state other than Shown or Failed paints
        // nothing.
        const MergedForwardPicture picture = m_pictures
            ? m_pictures(row.item.mediaUrl, box)
            : MergedForwardPicture { MergedForwardPicture::State::Failed };
        if (picture.state == MergedForwardPicture::State::Shown) {
            RowPainting::paintPicture(
                *painter, laid.picture, picture.image, true, CornerRadii::all(6));
        } else if (picture.state == MergedForwardPicture::State::Failed) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setClipPath(RowPainting::roundedBox(laid.picture, CornerRadii::all(6)));
            painter->fillRect(laid.picture, kBrokenGround);
            const QPointF middle = laid.picture.center();
            paintKitIcon(*painter, KitIcon::BrokenPicture,
                QRectF(middle.x() - 16, middle.y() - 16, 32, 32), QColor(Qt::gray));
            painter->restore();
        }
    }
    // Paper stays white in the dark theme too, so what lies on it keeps the light colours.
    const VeyPalette &paper = VeyTheme::lightPalette();
    if (!laid.bubble.isNull()) {
        const VeyCardTheme &card = look.theme->card;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(
            card.borderWidth > 0 ? QPen(card.borderColor, card.borderWidth) : QPen(Qt::NoPen));
        painter->setBrush(VeyTheme::paper());
        painter->drawPath(RowPainting::roundedBox(laid.bubble, CornerRadii::all(card.radius)));
        painter->restore();
    }
    if (laid.icon)
        paintKitIcon(*painter, *laid.icon, laid.iconBox, paper.secondaryText);
    if (laid.text) {
        // Muted text takes the theme's secondary colour, while text in a bubble takes the paper's
        // text colour.
        painter->setPen(laid.textMuted ? palette.secondaryText : paper.text);
        laid.text->draw(painter, laid.textAt);
    }
    if (laid.piece) {
        // Only the lines in sight: a piece may run over many screens of short lines.
        const QRectF device(0, 0, painter->device()->width(), painter->device()->height());
        painter->setPen(paper.text);
        // Mapping the device rectangle back through the current transform gives the visible area
        // in row coordinates.
        laid.piece->draw(*painter, laid.textAt, painter->transform().inverted().mapRect(device));
    }
    if (!laid.link.isNull()) {
        painter->setFont(fonts.body);
        painter->setPen(paper.primary);
        painter->drawText(laid.link, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("打开"));
    }
    if (!laid.timeText.isEmpty()) {
        painter->setFont(fonts.time);
        painter->setPen(palette.secondaryText);
        painter->drawText(laid.time, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(fonts.time).elidedText(laid.timeText, Qt::ElideRight, laid.time.width()));
    }
    painter->restore();
}

std::shared_ptr<const LaidPiece> MergedForwardDelegate::laidPiece(
    const MergedForwardRow &row, double width, const QFont &font, double lineHeight) const
{
    const double textRoom = textRoomOf(width);
    const QString key = pieceKey(row, textRoom, font);
    std::shared_ptr<const LaidPiece> piece = LaidPiece::kept(key);
    if (piece)
        return piece;
    const QStringView text = pieceText(row.item.content, row.piece);
    // While the turn still has layout share, the piece is laid out, cached under the key and
    // returned at once.
    if (LayoutShare::left())
        return LaidPiece::layOut(key, text, font, textRoom, lineHeight);
    // What this turn had no time for comes in the next.
    m_told.insert(row.key, Told { key, text.toString(), font, textRoom, lineHeight });
    // The row is reported through textLaidOut once the follow-up has laid it out.
    followUpSoon();
    return nullptr;
}

void MergedForwardDelegate::followUpSoon() const
{
    // One timer at a time: many calls during a paint pass queue a single followUp.
    if (m_followUpAsked)
        return;
    m_followUpAsked = true;
    // The const cast is needed because paint and laidPiece, which call this, are const.
    auto *self = const_cast<MergedForwardDelegate *>(this);
    QTimer::singleShot(0, self, &MergedForwardDelegate::followUp);
}

void MergedForwardDelegate::followUp()
{
    // Cleared first, so a followUpSoon at the end can queue the next round.
    m_followUpAsked = false;
    for (auto it = m_told.begin(); it != m_told.end();) {
        // Keys already laid out elsewhere are only reported.
        if (!LaidPiece::kept(it->pieceKey)) {
            // Stops at the first entry the share cannot cover; it and the entries after it wait
            // for the next timer.
            if (!LayoutShare::left())
                break;
            LaidPiece::layOut(it->pieceKey, it->text, it->font, it->width, it->lineHeight);
        }
        Q_EMIT textLaidOut(it.key());
        it = m_told.erase(it);
    }
    // Work left over queues another turn.
    if (!m_told.isEmpty())
        followUpSoon();
    // A repaint is asked for even when nothing new was laid out.
    Q_EMIT repaintNeeded();
}

} // namespace veyra
