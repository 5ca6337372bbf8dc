#pragma once

#include "widgets/count_badge.h"
#include "widgets/kit_look.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;
class QWidget;

namespace veyra {

// Per-corner radii of a picture's clip, clockwise from the top left.
struct CornerRadii
{
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    static CornerRadii all(double radius) { return { radius, radius, radius, radius }; }
    bool isZero() const { return !topLeft && !topRight && !bottomRight && !bottomLeft; }
    bool operator==(const CornerRadii &) const = default;
};

// The drawing of the kit's small pieces at painter level, shared by their widgets and by the
// painted list rows, so a row looks exactly like the widget it stands for.
namespace RowPainting {

// The colours of a letter avatar that is not drawn in the accent's faint tint.
struct LetterDisc
{
    QColor disc;
    QColor letter;
};

// A faint tint of the colour, as avatars are drawn, and a letter or icon of the same hue deep
// enough to read on that tint over any of the theme's grounds.
LetterDisc tintedDisc(const QColor &color, const KitLook &look);

// The track of a switch, from the theme's muted grey when off (position 0) to its accent when on
// (1); opaque, so that an off switch stands out from its ground as a control must.
QColor switchTrack(double position, const VeyPalette &palette);

// A circle with the picture when it has one, else the name's first letter: on a faint tint of
// the accent, or in the given colours.
void paintAvatar(QPainter &painter, const QRectF &circle, const QString &name,
    const QImage &picture, const KitLook &look, const std::optional<LetterDisc> &colors = {});
// A round letter avatar on a faint tint of the accent, for the rows of sheets, in the theme in
// force at `place` whenever it is drawn. The letter is the first character of `name`, upper-cased;
// "?" for an empty name.
QIcon letterAvatarIcon(const QString &name, const QWidget *place);
// The pill's size for the count; an empty size when nothing shows.
QSizeF countBadgeSize(int count, CountBadge::Form form, const KitLook &look);
void paintCountBadge(
    QPainter &painter, const QRectF &box, int count, CountBadge::Form form, const KitLook &look);
// A switch's track and knob; `position` runs from 0 (off) to 1 (on) while it slides.
void paintSwitch(
    QPainter &painter, const QRectF &track, double position, bool enabled, const KitLook &look);
// The picture covering (or fitting into) the box, clipped to the rounded corners.
void paintPicture(QPainter &painter, const QRectF &box, const QImage &picture, bool cover,
    const CornerRadii &radii);
// The rounded box as a path; corners larger than half a side are cut to it.
QPainterPath roundedBox(const QRectF &box, const CornerRadii &radii);
// A wrapped text's size told without laying it out, for a row out of sight whose layout costs
// much: its characters' widths added up, ideographs at their own, the rest at the font's average.
// A line break starts a new line; with `maxLines`, no more lines than that.
QSizeF estimatedTextSize(
    const QString &text, const QFont &font, double maxWidth, double lineHeight, int maxLines = 0);
// The lines a text is drawn on in at most `maxLines` lines of the width: broken where the text
// breaks and where a line is full. When anything follows the last line shown, that line ends in
// "…", cut to make room for it. At least one line, empty for an empty text.
QStringList elidedLines(const QString &text, const QFont &font, double width, int maxLines);

} // namespace RowPainting

} // namespace veyra
