/*
 * Lays out and paints ConsoleRow records inside a list view. slotsOf computes every rectangle of a
 * row at a given width. It works from the right edge first (chevron, actions, mark), then fills
 * the text column with the wrapped title and lines, and derives the row height. layOut turns those
 * rectangles into pressable parts and paint draws from the same rectangles, so hit areas and
 * pixels agree. Painting goes in layers: frame, leading piece, texts, trailing pieces, then a
 * separator line.
 */
#include "screens/admin/console_row.h"

#include "screens/admin/admin_look.h"
#include "utils/text_cut.h"
#include "widgets/kit_look.h"
#include "widgets/list/keyed_view_state.h"
#include "widgets/list/row_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QtMath>

namespace veyra {

namespace {

// The four faces a row uses: the title lines; the lines under them and the tag; the mark and
// action labels; and the leading letter at weight 600.
struct Fonts
{
    QFont title;
    QFont line;
    QFont mark;
    QFont letter;
};

Fonts fontsOf(const KitLook &look)
{
    const VeyTextTheme &text = look.theme->textTheme;
    return { look.font(text.titleMedium), look.font(text.bodySmall), look.font(text.labelLarge),
        look.font(text.titleMedium, 600) };
}

// The text on at most `maxLines` lines of the width, the last one cut with an ellipsis when text
// is left over.
QStringList wrapped(const QString &text, const QFont &font, double width, int maxLines)
{
    // A single line, or no width to wrap into, takes one elided string; a negative width is
    // clamped to zero so eliding gets a valid room.
    if (maxLines <= 1 || width <= 0)
        return { QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width)) };
    return RowPainting::elidedLines(text, font, width, maxLines);
}

double actionWidth(const ConsoleAction &action, const Fonts &fonts, const VeyKitMetrics &m)
{
    // An icon-only action is a square of listAction. With text it is a pill of padding, icon, two
    // line gaps, label and padding, the same pieces paintConsoleTrailing places.
    if (action.text.isEmpty())
        return m.listAction;
    return m.settingsRowIcon + m.listLineGap * 2 + m.chipPadding * 2
        + QFontMetricsF(fonts.mark).horizontalAdvance(action.text);
}

// Where each piece of the row lies at a width; the same for painting and for hit-testing.
struct Slots
{
    int height = 0;
    QRectF leading;
    QRectF text;
    QStringList titleLines;
    QRectF tag;
    QList<QStringList> lineTexts; // per line: its wrapped lines (a line of several spans: one)
    QRectF mark;
    QList<QRectF> actions;
    QRectF chevron;
};

Slots slotsOf(const ConsoleRow &row, int width, const KitLook &look)
{
    const VeyKitMetrics &m = look.metrics;
    Slots laid;
    // The more row has the fixed loader height and gives its whole area to the centred title.
    if (row.more) {
        laid.height = qCeil(m.listLoaderHeight);
        laid.text = QRectF(0, 0, width, laid.height);
        return laid;
    }
    const Fonts fonts = fontsOf(look);
    // Letter and Badge both take the avatar size.
    const double leadingSide = row.leading == ConsoleRow::Leading::Icon ? m.listIcon
        : row.leading == ConsoleRow::Leading::None                      ? 0
                                                                        : m.listAvatar;
    double left = m.listPadding;
    if (leadingSide > 0)
        left += leadingSide + m.listGap;
    double right = width - m.listPadding;
    // Pieces are taken from the right edge inward. Each leaves half a gap before the next, except
    // the mark, which leaves a full gap.
    if (row.chevron) {
        laid.chevron = QRectF(right - m.settingsRowIcon, 0, m.settingsRowIcon, m.settingsRowIcon);
        right -= m.settingsRowIcon + m.listGap / 2;
    }
    // Walking from the last action to the first puts the last one rightmost. prepend keeps
    // laid.actions in row.actions order, which layOut and paintConsoleTrailing rely on when they
    // index both lists with the same i.
    for (qsizetype i = row.actions.size() - 1; i >= 0; --i) {
        const double w = actionWidth(row.actions[i], fonts, m);
        laid.actions.prepend(QRectF(right - w, 0, w, m.listAction));
        right -= w + m.listGap / 2;
    }
    if (!row.mark.isEmpty()) {
        const QFontMetricsF metrics(fonts.mark);
        const double w = metrics.horizontalAdvance(row.mark);
        laid.mark = QRectF(right - w, 0, w, metrics.height());
        right -= w + m.listGap;
    }
    // Clamped at zero when the trailing pieces and the leading slot use up a narrow row.
    const double textWidth = std::max(0.0, right - left);
    const double titleLine = QFontMetricsF(fonts.title).height();
    double tagWidth = 0;
    if (!row.tag.isEmpty())
        tagWidth = QFontMetricsF(fonts.line).horizontalAdvance(row.tag) + 2 * m.chipPadding;
    // The title wraps in the room left beside the tag. The tag is then placed after the real width
    // of the first title line, not at the end of the column.
    laid.titleLines = wrapped(row.title, fonts.title,
        std::max(0.0, textWidth - (tagWidth > 0 ? tagWidth + m.listGap / 2 : 0)), row.titleLines);
    if (tagWidth > 0) {
        const double titleWidth
            = QFontMetricsF(fonts.title).horizontalAdvance(laid.titleLines.first());
        laid.tag = QRectF(left + titleWidth + m.listGap / 2, 0, tagWidth, titleLine);
    }
    const double lineHeight = QFontMetricsF(fonts.line).height();
    double textHeight = titleLine * laid.titleLines.size();
    // Each line adds a gap plus its wrapped height. A line of several spans counts as one line
    // with an empty placeholder, because paintSpans draws it from the spans themselves.
    for (const ConsoleLine &line : row.lines) {
        QStringList texts;
        if (line.spans.size() == 1)
            texts = wrapped(line.spans.first().text, fonts.line, textWidth, line.maxLines);
        else
            texts << QString();
        laid.lineTexts << texts;
        textHeight += m.listLineGap + lineHeight * texts.size();
    }
    // Suppose text 40, avatar 36, action 32 and vertical padding 8. Then content is 40, height 56,
    // middle 28 and the text top 8.
    const double content = std::max({ textHeight, leadingSide, m.listAction });
    laid.height = qCeil(content + 2 * m.listVerticalPadding);
    // Pieces were placed at y 0 above; now that the height is known they are centred on the
    // middle. The tag follows the text top instead, so it stays level with the first title line.
    const double middle = laid.height / 2.0;
    if (leadingSide > 0)
        laid.leading = QRectF(m.listPadding, middle - leadingSide / 2, leadingSide, leadingSide);
    laid.text = QRectF(left, middle - textHeight / 2, textWidth, textHeight);
    laid.tag.moveTop(laid.text.top());
    laid.chevron.moveTop(middle - laid.chevron.height() / 2);
    for (QRectF &action : laid.actions)
        action.moveTop(middle - action.height() / 2);
    laid.mark.moveTop(middle - laid.mark.height() / 2);
    return laid;
}

// Spans side by side on one line; the one that does not fit is cut with an ellipsis.
void paintSpans(QPainter &painter, const QList<ConsoleSpan> &spans, const QRectF &box,
    const QFont &font, const VeyPalette &palette)
{
    // Each span is elided to the room left, and the next starts where the painted text ends. In a
    // box 100 wide, a first span 70 wide leaves 30 for the second; once no room remains, later
    // spans are skipped.
    const QFontMetricsF metrics(font);
    double x = box.left();
    for (const ConsoleSpan &span : spans) {
        const double room = box.right() - x;
        if (room <= 0)
            break;
        const QString text = metrics.elidedText(span.text, Qt::ElideRight, room);
        painter.setPen(consoleToneColor(span.tone, palette));
        painter.drawText(QRectF(x, box.top(), room, box.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        x += metrics.horizontalAdvance(text);
    }
}

} // namespace

QColor consoleToneColor(ConsoleTone tone, const VeyPalette &palette)
{
    // A value outside the enum falls through to the text colour after the switch.
    switch (tone) {
    case ConsoleTone::Text:
        return palette.text;
    case ConsoleTone::Secondary:
        return palette.secondaryText;
    case ConsoleTone::Muted:
        return AdminLook::muted(palette);
    case ConsoleTone::Accent:
        return AdminLook::accent(palette);
    case ConsoleTone::Warning:
        return AdminLook::warning(palette);
    case ConsoleTone::Amber:
        return AdminLook::amber(palette);
    case ConsoleTone::GroupBadge:
        return QColor::fromRgba(AdminLook::kGroupBadgeIcon);
    case ConsoleTone::PrivateBadge:
        return QColor::fromRgba(AdminLook::kPrivateBadgeIcon);
    }
    return palette.text;
}

ConsoleRow ConsoleRow::shown() const
{
    // The line counts mirror slotsOf: titleLines for the title, maxLines for a line's lone span,
    // and one for spans that share a line.
    ConsoleRow row = *this;
    row.title = fewLines(title, titleLines);
    row.tag = oneLine(tag);
    row.mark = oneLine(mark);
    for (ConsoleLine &line : row.lines) {
        for (ConsoleSpan &span : line.spans)
            span.text = fewLines(span.text, line.spans.size() == 1 ? line.maxLines : 1);
    }
    return row;
}

QString ConsoleRowModel::textOf(const ConsoleRow &row) const
{
    // Only the title is the row's text; lines, tag and mark are left out.
    return row.title;
}

RowGeometry ConsoleRowDelegate::layOut(
    const QModelIndex &index, int width, const QWidget *place) const
{
    // The row is laid out again at the given width, as paint does, so the parts line up with what
    // is painted.
    const ConsoleRow row = index.data(KeyedListModel::RowRole).value<ConsoleRow>();
    const Slots laid = slotsOf(row, width, KitLook::at(place));
    RowGeometry geometry;
    geometry.height = laid.height;
    // The more row is one part covering the whole row, with id kMorePart.
    if (row.more)
        geometry.parts.append(
            { RowPart::Kind::Action, QRect(0, 0, width, laid.height), kMorePart });
    // Disabled actions get no part: they are painted dimmed, but a press on them reports nothing.
    for (qsizetype i = 0; i < row.actions.size(); ++i) {
        if (row.actions[i].enabled)
            geometry.parts.append(
                { RowPart::Kind::Action, laid.actions[i].toAlignedRect(), row.actions[i].id });
    }
    return geometry;
}

namespace {

// The row's tint, outline and pressed shade, under everything else.
void paintConsoleFrame(
    QPainter &painter, const ConsoleRow &row, QSize size, const VeyPalette &palette, bool pressed)
{
    // The layers go tint, then outline, then pressed shade, so the shade covers tint and outline
    // alike.
    if (row.tinted)
        painter.fillRect(QRect(QPoint(0, 0), size), AdminLook::tint(palette));
    if (row.outlined) {
        painter.setPen(QPen(AdminLook::accent(palette), 1));
        painter.setBrush(Qt::NoBrush);
        // Half-pixel insets put the one-pixel pen on pixel centres. The extra pixel at the bottom
        // keeps the outline clear of the separator that paint draws in the row's last pixel row.
        painter.drawRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -1.5));
    }
    if (pressed) {
        QColor press = palette.primary;
        // The primary colour at 8% opacity, laid over whatever is beneath.
        press.setAlphaF(0.08);
        painter.fillRect(QRect(QPoint(0, 0), size), press);
    }
}

void paintConsoleLeading(QPainter &painter, const ConsoleRow &row, const QRectF &box,
    const Fonts &fonts, const VeyPalette &palette)
{
    switch (row.leading) {
    case ConsoleRow::Leading::None:
        break;
    case ConsoleRow::Leading::Icon:
        paintKitIcon(painter, row.icon, box, consoleToneColor(row.leadingTone, palette));
        break;
    case ConsoleRow::Leading::Letter:
        // A circle filled in leadingTone, with the letter in onPrimary over it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(consoleToneColor(row.leadingTone, palette));
        painter.drawEllipse(box);
        painter.setFont(fonts.letter);
        painter.setPen(palette.onPrimary);
        painter.drawText(box, Qt::AlignCenter, row.letter);
        break;
    case ConsoleRow::Leading::Badge: {
        // Any tone other than GroupBadge takes the private fill. The icon is half the circle's
        // side, centred, in the tone's colour.
        const bool group = row.leadingTone == ConsoleTone::GroupBadge;
        painter.setPen(Qt::NoPen);
        painter.setBrush(
            QColor::fromRgba(group ? AdminLook::kGroupBadgeFill : AdminLook::kPrivateBadgeFill));
        painter.drawEllipse(box);
        const double side = box.width() / 2;
        paintKitIcon(painter, row.icon,
            QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
            consoleToneColor(row.leadingTone, palette));
        break;
    }
    }
}

// The title lines, the tag pill and the lines under the title, top down.
void paintConsoleTexts(QPainter &painter, const ConsoleRow &row, const Slots &laid,
    const Fonts &fonts, const VeyPalette &palette, const VeyKitMetrics &m)
{
    // y steps down exactly as slotsOf summed textHeight: the title lines, then a gap and the
    // wrapped height of each line, so the texts fill laid.text.
    double y = laid.text.top();
    const double titleLine = QFontMetricsF(fonts.title).height();
    painter.setFont(fonts.title);
    painter.setPen(consoleToneColor(row.titleTone, palette));
    for (const QString &line : laid.titleLines) {
        painter.drawText(QRectF(laid.text.left(), y, laid.text.width(), titleLine),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += titleLine;
    }
    if (!laid.tag.isEmpty()) {
        // The pill is the title-line slot shrunk by a line gap at top and bottom, with fully
        // rounded ends.
        const QRectF pill = laid.tag.adjusted(0, m.listLineGap, 0, -m.listLineGap);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AdminLook::accent(palette));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter.setFont(fonts.line);
        painter.setPen(palette.onPrimary);
        painter.drawText(pill, Qt::AlignCenter, row.tag);
    }
    const double lineHeight = QFontMetricsF(fonts.line).height();
    painter.setFont(fonts.line);
    for (qsizetype i = 0; i < row.lines.size(); ++i) {
        y += m.listLineGap;
        const ConsoleLine &line = row.lines[i];
        if (line.spans.size() == 1) {
            painter.setPen(consoleToneColor(line.spans.first().tone, palette));
            // lineTexts[i] belongs to row.lines[i] because slotsOf appended one entry per line, in
            // order.
            for (const QString &text : laid.lineTexts[i]) {
                painter.drawText(QRectF(laid.text.left(), y, laid.text.width(), lineHeight),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
                y += lineHeight;
            }
        } else {
            paintSpans(painter, line.spans,
                QRectF(laid.text.left(), y, laid.text.width(), lineHeight), fonts.line, palette);
            y += lineHeight;
        }
    }
}

// The mark, the action buttons and the chevron at the trailing edge.
void paintConsoleTrailing(QPainter &painter, const ConsoleRow &row, const Slots &laid,
    const Fonts &fonts, const VeyPalette &palette, const VeyKitMetrics &m)
{
    if (!row.mark.isEmpty()) {
        painter.setFont(fonts.mark);
        painter.setPen(consoleToneColor(row.markTone, palette));
        painter.drawText(laid.mark, Qt::AlignCenter, row.mark);
    }
    for (qsizetype i = 0; i < row.actions.size(); ++i) {
        const ConsoleAction &action = row.actions[i];
        const QRectF box = laid.actions[i];
        // Disabled actions draw at 45% opacity. The opacity is reset after each action, so later
        // actions and the chevron are unaffected.
        painter.setOpacity(action.enabled ? 1.0 : 0.45);
        const QColor color = consoleToneColor(action.tone, palette);
        const double side = m.settingsRowIcon;
        if (action.text.isEmpty()) {
            paintKitIcon(painter, action.icon,
                QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), color);
        } else {
            painter.setPen(QPen(color, 1));
            painter.setBrush(Qt::NoBrush);
            // A text action is an outlined pill, with the icon at chipPadding and the label two
            // line gaps after it, matching actionWidth.
            painter.drawRoundedRect(
                box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2, box.height() / 2);
            const QRectF icon(box.left() + m.chipPadding, box.center().y() - side / 2, side, side);
            paintKitIcon(painter, action.icon, icon, color);
            painter.setFont(fonts.mark);
            painter.drawText(QRectF(icon.right() + m.listLineGap * 2, box.top(),
                                 box.right() - icon.right() - m.listLineGap * 2, box.height()),
                Qt::AlignLeft | Qt::AlignVCenter, action.text);
        }
        painter.setOpacity(1.0);
    }
    if (row.chevron)
        paintKitIcon(painter, KitIcon::Chevron, laid.chevron, AdminLook::muted(palette));
}

} // namespace

void ConsoleRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ConsoleRow row = index.data(KeyedListModel::RowRole).value<ConsoleRow>();
    const KitLook look = KitLook::at(option.widget);
    const VeyPalette &palette = look.palette();
    const Slots laid = slotsOf(row, option.rect.width(), look);
    const Fonts fonts = fontsOf(look);
    // viewState may be null, and then the pressed shade never shows.
    const KeyedViewState *state = viewState();

    painter->save();
    // Clipping and translating let the row-local slots paint directly, and keep long text from
    // spilling into neighbouring rows.
    painter->setClipRect(option.rect);
    painter->translate(option.rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);
    paintConsoleFrame(
        *painter, row, option.rect.size(), palette, state && state->isPressed(row.key));
    // The more row draws only its centred title, with no separator.
    if (row.more) {
        painter->setFont(fonts.mark);
        painter->setPen(AdminLook::accent(palette));
        painter->drawText(laid.text, Qt::AlignCenter, row.title);
        painter->restore();
        return;
    }
    paintConsoleLeading(*painter, row, laid.leading, fonts, palette);
    paintConsoleTexts(*painter, row, laid, fonts, palette, look.metrics);
    paintConsoleTrailing(*painter, row, laid, fonts, palette, look.metrics);
    painter->restore();

    // The separator is drawn after restore, in view coordinates. A zero-width pen gives a
    // one-pixel line at the centre of the row's last pixel row. It runs from the left edge of the
    // text column to the right edge, so it passes under the text but not under the leading piece.
    painter->save();
    painter->setPen(QPen(palette.line, 0));
    const double bottom = option.rect.bottom() + 0.5;
    painter->drawLine(QPointF(option.rect.left() + laid.text.left(), bottom),
        QPointF(option.rect.right(), bottom));
    painter->restore();
}

} // namespace veyra
