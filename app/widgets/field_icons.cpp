/*
 * Draws the text-field icons as round-capped outlines of stroked paths on a transparent 48-pixel
 * canvas, in whatever colour it is given. fieldIconColor chooses that colour: the light palette's
 * muted colour for a field on paper, otherwise the field's own theme's prefix-icon colour.
 * addLeadingIcon joins the two, adding an empty leading action to a line edit and handing
 * LookFollower a callback that sets the action's icon from both.
 */
#include "widgets/field_icons.h"

#include "widgets/kit_look.h"
#include "widgets/look_follower.h"

#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace veyra {

namespace {

// All coordinates below are in this 48-unit square, with (24, 24) at its centre.
constexpr int kIconCanvas = 48; // drawn at this size, scaled by QIcon
constexpr double kStroke = 3.5;

// The lid is two quadratic curves between (6, 24) and (42, 24), one bowed up by the control point
// (24, 6) and one back down by (24, 42); the pupil is a radius-6 circle at the centre.
void drawEye(QPainter &p)
{
    QPainterPath outline;
    outline.moveTo(6, 24);
    outline.quadTo(24, 6, 42, 24);
    outline.quadTo(24, 42, 6, 24);
    p.drawPath(outline);
    p.drawEllipse(QPointF(24, 24), 6, 6);
}

} // namespace

QIcon fieldIcon(FieldIcon icon, const QColor &color)
{
    QPixmap canvas(kIconCanvas, kIconCanvas);
    // A new QPixmap's pixels are uninitialised, so it is cleared before anything is drawn.
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With no brush, every shape below is drawn as an outline only.
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case FieldIcon::Person: {
        p.drawEllipse(QPointF(24, 16), 8, 8);
        QPainterPath body;
        body.moveTo(9, 42);
        body.cubicTo(9, 28, 39, 28, 39, 42);
        p.drawPath(body);
        break;
    }
    case FieldIcon::Lock: {
        p.drawRoundedRect(QRectF(10, 21, 28, 21), 4, 4);
        QPainterPath shackle;
        shackle.moveTo(16, 21);
        shackle.lineTo(16, 15);
        shackle.cubicTo(16, 5, 32, 5, 32, 15);
        shackle.lineTo(32, 21);
        p.drawPath(shackle);
        break;
    }
    case FieldIcon::Eye:
        drawEye(p);
        break;
    case FieldIcon::EyeOff:
        drawEye(p);
        // The crossed-out eye is the same eye with one diagonal stroke from corner to corner.
        p.drawLine(QPointF(9, 9), QPointF(39, 39));
        break;
    }
    return QIcon(canvas);
}

QColor fieldIconColor(const QLineEdit *field)
{
    // Paper is white in both themes: its fields keep the light theme's icon colour.
    return VeyTheme::onPaper(field) ? VeyTheme::lightPalette().muted
                                    : KitLook::at(field).theme->input.prefixIconColor;
}

QAction *addLeadingIcon(QLineEdit *field, FieldIcon icon)
{
    // The action starts with an empty icon; the follower's callback is what gives it the drawn
    // one.
    QAction *action = field->addAction(QIcon(), QLineEdit::LeadingPosition);
    LookFollower::follow(
        field, [field, action, icon] { action->setIcon(fieldIcon(icon, fieldIconColor(field))); });
    return action;
}

} // namespace veyra
