/*
 * Lays out and paints the search result rows. slotsOf is the single layout step: layOut,
 * titleLines and paint all call it with the same row, width and look, so the height the view
 * reserves matches where paint draws. A header gets only a caption rectangle. A message or user
 * row gets a leading square, a text block centred vertically and, when present, a time at the
 * right. searchHitView joins a model and a delegate into a PaintedListView, and messageOfHit reads
 * the message nested in a hit.
 */
#include "screens/search/search_hit_list.h"

#include "utils/text_cut.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/keyed_view_state.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/list/row_painting.h"
#include "widgets/media_picture_loader.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QtMath>

namespace veyra {

namespace {

// The side of a user's avatar. Message rows use the kit's listIcon size for their bubble instead.
constexpr double kUserAvatar = 40;
constexpr int kPreviewLines = 2;

struct Fonts
{
    QFont header;
    QFont title;
    QFont subtitle;
    QFont time;
};

Fonts fontsOf(const KitLook &look)
{
    const VeyTextTheme &text = look.theme->textTheme;
    return { look.font(text.labelMedium, QFont::DemiBold), look.font(text.titleMedium),
        look.font(text.bodyMedium), look.font(text.labelSmall) };
}

struct Slots
{
    int height = 0;
    QRectF leading;
    QRectF text;
    QRectF time;
    QStringList titleLines;
};

Slots slotsOf(const SearchHitRow &row, int width, const KitLook &look)
{
    const VeyKitMetrics &m = look.metrics;
    const Fonts fonts = fontsOf(look);
    Slots laid;
    if (row.kind == SearchHitRow::Kind::Header) {
        const double height = QFontMetricsF(fonts.header).height();
        // The header height is the font height plus half the section top gap plus the bottom gap,
        // rounded up. For example, a 16 px font with gaps of 12 and 8 gives 16 + 6 + 8 = 30.
        laid.height = qCeil(height + m.sectionHeaderTop / 2 + m.sectionHeaderBottom);
        laid.text = QRectF(m.listPadding, m.sectionHeaderTop / 2,
            std::max(0.0, width - 2 * m.listPadding), height);
        return laid;
    }
    const double leadingSide = row.kind == SearchHitRow::Kind::User ? kUserAvatar : m.listIcon;
    double right = width - m.listPadding;
    // The time is measured first and taken off the right edge together with a gap, so the title
    // wraps short of it.
    if (!row.time.isEmpty()) {
        const double timeWidth = QFontMetricsF(fonts.time).horizontalAdvance(row.time);
        laid.time = QRectF(right - timeWidth, 0, timeWidth, QFontMetricsF(fonts.time).height());
        right -= timeWidth + m.listGap;
    }
    const double left = m.listPadding + leadingSide + m.listGap;
    // The width is clamped at zero, so a row narrower than its padding and icon gets no negative
    // text width.
    const double textWidth = std::max(0.0, right - left);
    const int maxLines = row.kind == SearchHitRow::Kind::Message ? kPreviewLines : 1;
    laid.titleLines = RowPainting::elidedLines(row.title, fonts.title, textWidth, maxLines);
    const double titleHeight = QFontMetricsF(fonts.title).height() * laid.titleLines.size();
    const double subtitleHeight
        = row.subtitle.isEmpty() ? 0 : m.listLineGap + QFontMetricsF(fonts.subtitle).height();
    const double textHeight = titleHeight + subtitleHeight;
    // The height is the taller of the text block and the leading square, plus vertical padding on
    // both sides. For example, two 20 px title lines plus a 4 px gap and a 16 px subtitle make 60,
    // and with 12 px padding the row is 84.
    laid.height = qCeil(std::max(textHeight, leadingSide) + 2 * m.listVerticalPadding);
    const double middle = laid.height / 2.0;
    laid.leading = QRectF(m.listPadding, middle - leadingSide / 2, leadingSide, leadingSide);
    laid.text = QRectF(left, middle - textHeight / 2, textWidth, textHeight);
    // The time is aligned with the top of the first title line rather than with the row's middle.
    laid.time.moveTop(laid.text.top());
    return laid;
}

} // namespace

SearchHitRow SearchHitRow::shown() const
{
    SearchHitRow row = *this;
    // A message's preview keeps up to kPreviewLines lines and every other text is cut to one line,
    // matching the maxLines that slotsOf uses.
    row.title = kind == Kind::Message ? fewLines(title, kPreviewLines) : oneLine(title);
    row.subtitle = oneLine(subtitle);
    row.time = oneLine(time);
    return row;
}

QString SearchHitModel::textOf(const SearchHitRow &row) const
{
    return row.title;
}

RowGeometry SearchHitDelegate::layOut(
    const QModelIndex &index, int width, const QWidget *place) const
{
    const SearchHitRow row = index.data(KeyedListModel::RowRole).value<SearchHitRow>();
    return RowGeometry { slotsOf(row, width, KitLook::at(place)).height, {} };
}

QStringList SearchHitDelegate::titleLines(
    const QModelIndex &index, int width, const QWidget *place) const
{
    const SearchHitRow row = index.data(KeyedListModel::RowRole).value<SearchHitRow>();
    return slotsOf(row, width, KitLook::at(place)).titleLines;
}

SearchHitDelegate::SearchHitDelegate(MediaPictureLoader &pictures, QObject *parent)
    : RowDelegate(parent)
    , m_pictures(pictures)
{
    repaintOnPictures(pictures);
}

void SearchHitDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const SearchHitRow row = index.data(KeyedListModel::RowRole).value<SearchHitRow>();
    const KitLook look = KitLook::at(option.widget);
    const VeyPalette &palette = look.palette();
    const Slots laid = slotsOf(row, option.rect.width(), look);
    const Fonts fonts = fontsOf(look);

    painter->save();
    painter->setClipRect(option.rect);
    const KeyedViewState *state = viewState();
    // Only hit rows show the pressed tint, and only when the delegate has a view state.
    if (row.kind != SearchHitRow::Kind::Header && state && state->isPressed(row.key)) {
        QColor tint = palette.primary;
        tint.setAlphaF(0.08);
        painter->fillRect(option.rect, tint);
    }
    // The slots are measured from the row's top left corner, so the painter is moved there before
    // anything is drawn.
    painter->translate(option.rect.topLeft());
    if (row.kind == SearchHitRow::Kind::Header) {
        painter->setFont(fonts.header);
        painter->setPen(palette.secondaryText);
        painter->drawText(laid.text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(fonts.header).elidedText(row.title, Qt::ElideRight, laid.text.width()));
        painter->restore();
        return;
    }

    if (row.kind == SearchHitRow::Kind::User) {
        // The avatar is asked for in device pixels, so it stays sharp on high-density screens. An
        // empty URL skips the loader and paints the name's letter.
        const QSize box = (laid.leading.size() * painter->device()->devicePixelRatioF()).toSize();
        const QImage picture
            = row.avatarUrl.isEmpty() ? QImage() : m_pictures.pictureFor(row.avatarUrl, box);
        RowPainting::paintAvatar(*painter, laid.leading, row.title, picture, look);
    } else {
        paintKitIcon(*painter, KitIcon::ChatBubble, laid.leading, palette.secondaryText);
    }

    const double lineHeight = QFontMetricsF(fonts.title).height();
    painter->setFont(fonts.title);
    painter->setPen(palette.text);
    double top = laid.text.top();
    // The title lines are drawn from the top of the text block, one line height apart; top ends
    // just below the last line for the subtitle.
    for (const QString &line : laid.titleLines) {
        painter->drawText(QRectF(laid.text.left(), top, laid.text.width(), lineHeight),
            Qt::AlignLeft | Qt::AlignVCenter, line);
        top += lineHeight;
    }
    if (!row.subtitle.isEmpty()) {
        painter->setFont(fonts.subtitle);
        painter->setPen(palette.secondaryText);
        // The subtitle fills the space from under the title lines plus the line gap down to the
        // bottom of the text block.
        const QRectF subtitle(laid.text.left(), top + look.metrics.listLineGap, laid.text.width(),
            laid.text.bottom() - top - look.metrics.listLineGap);
        painter->drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(fonts.subtitle)
                .elidedText(row.subtitle, Qt::ElideRight, subtitle.width()));
    }
    if (!row.time.isEmpty()) {
        painter->setFont(fonts.time);
        painter->setPen(palette.secondaryText);
        painter->drawText(laid.time, Qt::AlignRight | Qt::AlignVCenter, row.time);
    }
    painter->restore();

    // The separator is drawn after the clip is restored, on the half pixel under the row. It
    // starts under the text's left edge, so it is inset past the icon or avatar.
    painter->save();
    painter->setPen(QPen(palette.line, 0));
    const double y = option.rect.bottom() + 0.5;
    painter->drawLine(
        QPointF(option.rect.left() + laid.text.left(), y), QPointF(option.rect.right(), y));
    painter->restore();
}

PaintedListView *searchHitView(
    SearchHitModel *model, MediaPictureLoader &pictures, const QString &objectName)
{
    auto *view = new PaintedListView;
    view->setObjectName(objectName);
    // The delegate is parented to the view, so the view's lifetime bounds it.
    auto *delegate = new SearchHitDelegate(pictures, view);
    delegate->watch(model);
    view->setModel(model);
    view->setDelegate(delegate);
    return view;
}

MessageModel messageOfHit(const Json &hit)
{
    // A hit without a message object, or one that fromJson throws on, gives the message of an
    // empty object, so the hit still appears.
    const std::optional<Json> message = json::lenientObject(hit, "message");
    try {
        return MessageModel::fromJson(message.value_or(Json::object()));
    } catch (const std::exception &) {
        return MessageModel::fromJson(Json::object());
    }
}

} // namespace veyra
