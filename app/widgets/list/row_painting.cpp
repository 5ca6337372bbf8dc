/*
 * Paints the kit's small pieces straight onto a QPainter: rounded paths, avatars, count badges,
 * switches and pictures. Each painting function saves the painter and restores it before
 * returning, so callers keep their pen, brush and clip. Two text helpers handle wrapped text: one
 * estimates its size by summing per-character widths, and the other breaks it with QTextLayout and
 * elides the last line shown.
 */
#include "widgets/list/row_painting.h"

#include "utils/text_cut.h"
#include "widgets/avatar.h"
#include "widgets/kit_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>

namespace veyra::RowPainting {

namespace {

QFont badgeFont(const KitLook &look)
{
    // One bold font serves both measuring and painting, so the measured pill fits its label.
    VeyTextStyle style = look.theme->textTheme.labelSmall;
    style.fontSize = look.metrics.badgeFontSize;
    return look.font(style, 700);
}

} // namespace

QPainterPath roundedBox(const QRectF &box, const CornerRadii &radii)
{
    // Radii are cut to half the shorter side so neighbouring arcs never overlap: a 40×20 box with
    // radius 15 gets corners of 10.
    const double most = std::min(box.width(), box.height()) / 2;
    const double tl = std::min(radii.topLeft, most);
    const double tr = std::min(radii.topRight, most);
    const double br = std::min(radii.bottomRight, most);
    const double bl = std::min(radii.bottomLeft, most);
    QPainterPath path;
    path.moveTo(box.left() + tl, box.top());
    path.lineTo(box.right() - tr, box.top());
    // The outline runs clockwise, but Qt counts angles anticlockwise from three o'clock, so each
    // arc sweeps -90; the top-right one goes from 90 (top) to 0 (right).
    path.arcTo(QRectF(box.right() - 2 * tr, box.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(box.right(), box.bottom() - br);
    path.arcTo(QRectF(box.right() - 2 * br, box.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(box.left() + bl, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(box.left(), box.top() + tl);
    path.arcTo(QRectF(box.left(), box.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

LetterDisc tintedDisc(const QColor &color, const KitLook &look)
{
    const KitLook::Tinted tinted = look.tinted(color, look.metrics.avatarTintAlpha);
    return { tinted.tint, tinted.ink };
}

void paintAvatar(QPainter &painter, const QRectF &circle, const QString &name,
    const QImage &picture, const KitLook &look, const std::optional<LetterDisc> &colors)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (!picture.isNull()) {
        paintPicture(painter, circle, picture, true, CornerRadii::all(circle.width() / 2));
        painter.restore();
        return;
    }
    const LetterDisc drawn = colors ? *colors : tintedDisc(look.palette().primary, look);
    painter.setBrush(drawn.disc);
    painter.drawEllipse(circle);
    VeyTextStyle style = look.theme->textTheme.titleMedium;
    // The letter follows the circle, not the text scale: it must fit whatever the text size.
    style.fontSize = circle.width() * look.metrics.avatarLetterShare;
    style.fontWeight = 700;
    painter.setFont(style.font());
    painter.setPen(drawn.letter);
    painter.drawText(circle, Qt::AlignCenter, Avatar::letterFor(name));
    painter.restore();
}

QSizeF countBadgeSize(int count, CountBadge::Form form, const KitLook &look)
{
    if (count < 1)
        return {};
    if (form == CountBadge::Form::Dot)
        return QSizeF(look.metrics.badgeDot, look.metrics.badgeDot);
    const double height = look.scaled(look.metrics.badgeHeight);
    const double textWidth
        = QFontMetricsF(badgeFont(look))
              .horizontalAdvance(CountBadge::badgeText(count, form).value_or(QString()));
    // Never narrower than it is high, so a short label makes a circle: height 20, text 8 and
    // padding 5 give ceil(18), which loses to 20.
    return QSizeF(std::max(height, std::ceil(textWidth + 2 * look.metrics.badgePadding)), height);
}

void paintCountBadge(
    QPainter &painter, const QRectF &box, int count, CountBadge::Form form, const KitLook &look)
{
    if (count < 1)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.theme->badge.background);
    const double radius = box.height() / 2;
    painter.drawRoundedRect(box, radius, radius);
    if (const std::optional<QString> label = CountBadge::badgeText(count, form)) {
        painter.setPen(look.theme->badge.foreground);
        painter.setFont(badgeFont(look));
        painter.drawText(box, Qt::AlignCenter, *label);
    }
    painter.restore();
}

QColor switchTrack(double position, const VeyPalette &palette)
{
    const QColor &off = palette.muted;
    const QColor &on = palette.primary;
    // Linear per channel, so 0.5 lands midway between muted and primary. Alpha is not blended, so
    // the result is opaque.
    return QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * position,
        off.greenF() + (on.greenF() - off.greenF()) * position,
        off.blueF() + (on.blueF() - off.blueF()) * position);
}

void paintSwitch(
    QPainter &painter, const QRectF &track, double position, bool enabled, const KitLook &look)
{
    const VeyPalette &palette = look.palette();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        painter.setOpacity(0.45);
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(switchTrack(position, palette));
    painter.drawRoundedRect(track, radius, radius);
    const double inset = look.metrics.switchKnobInset;
    // A 40×24 track with inset 2 gives a knob of 20 whose left edge slides from left+2 at 0 to
    // left+18 at 1.
    const double knob = track.height() - 2 * inset;
    const double x = track.left() + inset + (track.width() - knob - 2 * inset) * position;
    painter.setBrush(palette.surface);
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
    painter.restore();
}

void paintPicture(QPainter &painter, const QRectF &box, const QImage &picture, bool cover,
    const CornerRadii &radii)
{
    if (picture.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Intersecting keeps any clip the caller already set.
    if (!radii.isZero())
        painter.setClipPath(roundedBox(box, radii), Qt::IntersectClip);
    // A 200×100 picture in a 50×50 box shows at 100×50 when covering, overhanging by 25 on each
    // side, and at 50×25 when fitting; either way it is centred.
    const QSizeF shown
        = QSizeF(picture.size())
              .scaled(box.size(), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2,
        shown.width(), shown.height());
    painter.drawImage(target, picture);
    painter.restore();
}

QSizeF estimatedTextSize(
    const QString &text, const QFont &font, double maxWidth, double lineHeight, int maxLines)
{
    const QFontMetricsF metrics(font);
    const double narrow = metrics.averageCharWidth();
    const double wide = metrics.horizontalAdvance(QChar(0x4E00));
    double widest = 0;
    double x = 0;
    int lines = 1;
    for (const QChar c : text) {
        // A surrogate pair (an emoji, most often) is one wide character.
        if (c.isLowSurrogate())
            continue;
        // Code units from 0x2E80 up count as wide. A high surrogate is among them, so with its low
        // half skipped, a pair counts once, as wide.
        const double advance = c.unicode() >= 0x2E80 ? wide : narrow;
        // The character that would overflow opens the new line, so this wraps at characters, not
        // words.
        if (c == u'\n' || x + advance > maxWidth) {
            ++lines;
            widest = std::max(widest, x);
            x = 0;
        }
        if (c != u'\n')
            x += advance;
    }
    widest = std::max(widest, x);
    if (maxLines > 0)
        lines = std::min(lines, maxLines);
    // A maxLines of 0 or less sets no limit.
    return { std::min(widest, maxWidth), lines * lineHeight };
}

QStringList elidedLines(const QString &text, const QFont &font, double width, int maxLines)
{
    const QFontMetricsF metrics(font);
    width = std::max(0.0, width);
    // Where the text's last visible character ends: blanks and breaks after it start no line.
    qsizetype last = text.size();
    // Trailing blanks count as nothing left, so they neither open a line nor earn the last line an
    // ellipsis.
    while (last > 0 && text.at(last - 1).isSpace())
        --last;
    // The layout breaks only at the line separator; the text's own breaks keep their places, so
    // each line's range points into the text as given.
    QTextLayout layout(withLayoutLineBreaks(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const int most = std::max(1, maxLines);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && line.textStart() < last;
         line = layout.createLine()) {
        line.setLineWidth(width);
        QString shown = text.mid(line.textStart(), line.textLength()).trimmed();
        // With maxLines 2, the second line is the last shown, and it is elided only if its range
        // ends before `last`.
        const bool lastShown = lines.size() == most - 1;
        if (lastShown && line.textStart() + line.textLength() < last)
            shown = metrics.elidedText(shown + QStringLiteral("…"), Qt::ElideRight, width);
        lines << shown;
        if (lastShown)
            break;
    }
    layout.endLayout();
    // An empty or all-blank text creates no line, yet still yields one empty line.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

QIcon letterAvatarIcon(const QString &name, const QWidget *place)
{
    // Only read; a guard of a const object does not build here.
    const QPointer<QWidget> at(const_cast<QWidget *>(place));
    // The closure keeps a copy of the name and a guarded pointer, which turns null once the widget
    // is destroyed rather than dangling; the look is looked up anew on every paint.
    return paintedIcon([name, at](QPainter &painter, const QRectF &box) {
        paintAvatar(painter, box, name, QImage(), KitLook::at(at));
    });
}

} // namespace veyra::RowPainting
