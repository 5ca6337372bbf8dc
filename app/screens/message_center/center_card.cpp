/*
 * Lays out and paints message-center cards in a list. layOut and paint both call slotsOf, which
 * places every piece of a card for one width, so the clickable parts reported to the list match
 * what is drawn. slotsOf asks fitted for the summary's lines and the elided detail. These are kept
 * per card key in m_fitted and redone only when the text, font or width changes, and rowLeaving
 * drops a card's entry when its row goes. Only enabled buttons that are not tags, plus the icon
 * button, become action parts carrying their ids.
 */
#include "screens/message_center/center_card.h"

#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QtMath>

namespace veyra {

namespace {

// Holds the four fonts a card uses; they are read from the theme on each layout and each paint.
struct CardFonts
{
    QFont mark;
    QFont summary;
    QFont detail;
    QFont button;
};

CardFonts cardFontsOf(const KitLook &look)
{
    const VeyTextTheme &text = look.theme->textTheme;
    return { look.font(text.titleMedium), look.font(text.titleSmall, QFont::Bold),
        look.font(text.labelSmall), look.font(text.labelMedium) };
}

// The text broken into at most two lines; the second ends in an ellipsis when text is left over.
QStringList twoLines(const QString &text, const QFont &font, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaking anywhere as a fallback lets a long run with no break point, such as a code, still
    // wrap at the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 2;
         line = layout.createLine()) {
        line.setLineWidth(width);
        // The second line takes all of the remaining text from its start and elides it, so
        // anything past two lines ends in the ellipsis.
        if (lines.size() == 1) {
            lines.append(
                QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        // The first line is trimmed, so a break at a space leaves no blank at either end.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

// Where every piece of a card lies at one width: the same for painting and hit-testing.
struct CenterCardDelegate::Slots
{
    int height = 0;
    QRectF card;
    QRectF mark;
    QRectF tag;
    QRectF iconButton;
    QList<QRectF> summary; // one per line
    QStringList summaryLines;
    QRectF detail;
    QString detailShown;
    QRectF time;
    QList<QRectF> buttons;
};

struct CenterCardDelegate::Fitted
{
    QString summary;
    QFont summaryFont;
    double summaryWidth = -1;
    QStringList summaryLines;
    QString detail;
    QFont detailFont;
    double detailWidth = -1;
    QString detailShown;
};

CenterCardDelegate::Slots CenterCardDelegate::slotsOf(
    const CenterCard &card, int width, const KitLook &look) const
{
    const VeyKitMetrics &m = look.metrics;
    const CardFonts fonts = cardFontsOf(look);
    const double pad = m.compactGap;
    const double gap = m.chipSpacing;
    Slots laid;
    // The card's top sits at half the vertical list padding, and its bottom is set once the
    // content height is known. With a width of 360 and a list padding of 12, the card runs from x
    // 12 to 348.
    laid.card = QRectF(m.listPadding, m.listVerticalPadding / 2, width - 2 * m.listPadding, 0);
    const double left = laid.card.left() + pad;
    double right = laid.card.right() - pad;
    double top = laid.card.top() + pad;

    const double markSide = QFontMetricsF(fonts.mark).height();
    laid.mark = QRectF(left, top, markSide, markSide);
    // The icon button, and then the tag, take room from the right. Each one narrows the summary by
    // its width plus the gap.
    if (!card.iconButtonId.isEmpty()) {
        laid.iconButton = QRectF(right - m.listAction, top, m.listAction, m.listAction);
        right -= m.listAction + gap;
    }
    if (!card.tag.isEmpty()) {
        const QSizeF size = tonePillSize(card.tag, look);
        laid.tag = QRectF(QPointF(right - size.width(), top), size);
        right -= size.width() + gap;
    }
    const double textLeft = laid.mark.right() + gap;
    const double lineHeight = QFontMetricsF(fonts.summary).height();
    const double textWidth = laid.card.right() - pad - textLeft;
    // The summary stops before the tag and the icon button, and is never narrower than 1 when they
    // fill the row. The detail uses the full width up to the card's right padding. The returned
    // reference points into m_fitted, which a later insert may move, so its fields are copied at
    // once.
    const Fitted &texts
        = fitted(card, fonts.summary, std::max(1.0, right - textLeft), fonts.detail, textWidth);
    laid.summaryLines = texts.summaryLines;
    laid.detailShown = texts.detailShown;
    for (qsizetype i = 0; i < laid.summaryLines.size(); ++i)
        laid.summary.append(QRectF(textLeft, top + i * lineHeight, right - textLeft, lineHeight));
    // The first row is as tall as its tallest piece. An absent tag or icon button is an empty rect
    // of height 0 and does not count.
    top += std::max({ markSide, laid.summaryLines.size() * lineHeight, laid.tag.height(),
        laid.iconButton.height() });

    const double detailHeight = QFontMetricsF(fonts.detail).height();
    // The detail and the time each add a line gap and one line of the detail font, and only when
    // they are present.
    if (!card.detail.isEmpty()) {
        top += m.listLineGap;
        laid.detail = QRectF(textLeft, top, textWidth, detailHeight);
        top += detailHeight;
    }
    if (!card.time.isEmpty()) {
        top += m.listLineGap;
        laid.time = QRectF(textLeft, top, textWidth, detailHeight);
        top += detailHeight;
    }

    if (!card.buttons.isEmpty()) {
        const double height = look.scaled(m.chipHeight);
        top += gap;
        double x = left;
        const QFontMetricsF metrics(fonts.button);
        for (const CenterCardButton &button : card.buttons) {
            const double w = button.tag
                ? tonePillSize(button.text, look).width()
                : metrics.horizontalAdvance(button.text) + 2 * m.chipPadding;
            // A button wraps only when it is not the first on its line and would pass the right
            // padding, so a single button wider than the card stays where it is. With left at 20,
            // a limit of 300, a gap of 4 and widths of 120, 120 and 80, the third button would run
            // from 268 to 348, so it opens a new line at 20.
            if (x > left && x + w > laid.card.right() - pad) {
                x = left;
                top += height + gap;
            }
            laid.buttons.append(QRectF(x, top, w, height));
            x += w + gap;
        }
        top += height;
    }
    top += pad;
    laid.card.setBottom(top);
    // Half the vertical padding below the card matches the half above it. The height is rounded
    // up, so the row is never shorter than the drawn card.
    laid.height = qCeil(top + m.listVerticalPadding / 2);
    return laid;
}

const CenterCardDelegate::Fitted &CenterCardDelegate::fitted(const CenterCard &card,
    const QFont &summaryFont, double summaryWidth, const QFont &detailFont,
    double detailWidth) const
{
    // operator[] creates an empty entry for a new key. Its widths of -1 never equal a real width,
    // so the first call always fills both parts.
    Fitted &kept = m_fitted[card.key];
    if (kept.summary != card.summary || kept.summaryFont != summaryFont
        || kept.summaryWidth != summaryWidth) {
        kept.summary = card.summary;
        kept.summaryFont = summaryFont;
        kept.summaryWidth = summaryWidth;
        kept.summaryLines = twoLines(card.summary, summaryFont, summaryWidth);
    }
    if (kept.detail != card.detail || kept.detailFont != detailFont
        || kept.detailWidth != detailWidth) {
        kept.detail = card.detail;
        kept.detailFont = detailFont;
        kept.detailWidth = detailWidth;
        // The detail stays on one line, cut with an ellipsis at the detail width.
        kept.detailShown
            = QFontMetricsF(detailFont).elidedText(card.detail, Qt::ElideRight, detailWidth);
    }
    return kept;
}

QString CenterCardModel::textOf(const CenterCard &card) const
{
    // A card's text for the model is its summary.
    return card.summary;
}

CenterCardDelegate::CenterCardDelegate(QObject *parent)
    : RowDelegate(parent)
{ }

CenterCardDelegate::~CenterCardDelegate() = default;

void CenterCardDelegate::rowLeaving(const QModelIndex &index)
{
    // Forgets the fitted text of the card that is leaving, so m_fitted holds only cards that are
    // still rows.
    m_fitted.remove(index.data(KeyedListModel::KeyRole).toString());
}

RowGeometry CenterCardDelegate::layOut(
    const QModelIndex &index, int width, const QWidget *place) const
{
    const CenterCard card = index.data(KeyedListModel::RowRole).value<CenterCard>();
    const Slots laid = slotsOf(card, width, KitLook::at(place));
    RowGeometry geometry;
    geometry.height = laid.height;
    for (qsizetype i = 0; i < card.buttons.size(); ++i) {
        // Disabled buttons and tags are left out, so presses on them report nothing.
        if (card.buttons[i].enabled && !card.buttons[i].tag)
            geometry.parts.append(
                { RowPart::Kind::Action, laid.buttons[i].toAlignedRect(), card.buttons[i].id });
    }
    if (!card.iconButtonId.isEmpty())
        geometry.parts.append(
            { RowPart::Kind::Action, laid.iconButton.toAlignedRect(), card.iconButtonId });
    return geometry;
}

void CenterCardDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CenterCard card = index.data(KeyedListModel::RowRole).value<CenterCard>();
    const KitLook look = KitLook::at(option.widget);
    const CardFonts fonts = cardFontsOf(look);
    const VeyPalette &palette = look.palette();
    const Slots laid = slotsOf(card, option.rect.width(), look);

    painter->save();
    painter->translate(option.rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);
    const double radius = look.theme->card.radius;
    painter->setBrush(look.theme->card.color);
    // A neutral border uses the line colour at 1 pixel; any other tone draws in its colour at 1.5
    // pixels.
    painter->setPen(
        QPen(card.border == PillTone::Neutral ? palette.line : pillToneColor(card.border, look),
            card.border == PillTone::Neutral ? 1.0 : 1.5));
    painter->drawRoundedRect(laid.card, radius, radius);

    // A receipt shows a terminal icon; a grant and a consult each show an emoji glyph in the mark
    // font.
    if (card.kind == CenterCard::Kind::Receipt) {
        paintKitIcon(*painter, KitIcon::Terminal, laid.mark, palette.secondaryText);
    } else {
        painter->setFont(fonts.mark);
        painter->setPen(palette.text);
        painter->drawText(laid.mark, Qt::AlignCenter,
            card.kind == CenterCard::Kind::Grant ? QStringLiteral("📥") : QStringLiteral("💬"));
    }
    painter->setFont(fonts.summary);
    painter->setPen(palette.text);
    for (qsizetype i = 0; i < laid.summaryLines.size(); ++i)
        painter->drawText(laid.summary[i], Qt::AlignLeft | Qt::AlignVCenter, laid.summaryLines[i]);
    if (!card.tag.isEmpty())
        paintTonePill(*painter, laid.tag, card.tag, card.tagTone, look);
    if (!card.iconButtonId.isEmpty()) {
        // Centres an icon three quarters the size of the list icon inside the button square.
        const double inset = (laid.iconButton.width() - look.metrics.listIcon * 0.75) / 2;
        paintKitIcon(*painter, KitIcon::OpenInNew,
            laid.iconButton.adjusted(inset, inset, -inset, -inset), palette.primary);
    }
    painter->setFont(fonts.detail);
    painter->setPen(palette.secondaryText);
    if (!card.detail.isEmpty())
        painter->drawText(laid.detail, Qt::AlignLeft | Qt::AlignVCenter, laid.detailShown);
    if (!card.time.isEmpty())
        painter->drawText(laid.time, Qt::AlignLeft | Qt::AlignVCenter, card.time);

    painter->setFont(fonts.button);
    for (qsizetype i = 0; i < card.buttons.size(); ++i) {
        const CenterCardButton &button = card.buttons[i];
        if (button.tag) {
            const QSizeF size = tonePillSize(button.text, look);
            const QRectF slot = laid.buttons[i];
            paintTonePill(*painter,
                QRectF(QPointF(slot.left(), slot.center().y() - size.height() / 2), size),
                button.text, button.tone, look);
            // Sets the button font again before the next button, in case painting the pill changed
            // it.
            painter->setFont(fonts.button);
            continue;
        }
        QColor color
            = button.tone == PillTone::Neutral ? palette.primary : pillToneColor(button.tone, look);
        // A disabled button takes the muted colour, whatever its tone.
        if (!button.enabled)
            color = palette.muted;
        // The half-pixel inset keeps the 1-pixel outline inside the slot and on pixel centres.
        const QRectF box = laid.buttons[i].adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(QPen(color, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter->drawText(box, Qt::AlignCenter, button.text);
    }
    // Undoes the translation and the pen, brush and font changes made for this row.
    painter->restore();
}

} // namespace veyra
