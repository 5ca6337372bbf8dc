/*
 * Draws the kit's icons with QPainter paths on a unit square and wraps them in QIcons that repaint
 * on every request. paintKitIcon fits a centred square into the box and sets up a UnitPainter,
 * which maps 0..1 coordinates and scales a stroke pen to the side. It then offers the icon to six
 * group functions in turn until one returns true. kitIcon and paintedIcon hand a drawing function
 * to PaintedIconEngine, which calls it for each paint and pixmap, so colours looked up at draw
 * time follow theme changes. In the disabled mode a kit icon's colour alpha, or a painted icon's
 * opacity, drops to 40 percent.
 */
#include "widgets/kit_icons.h"

#include "widgets/kit_look.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace veyra {

namespace {

// Draws with its function at each request, so an icon that reads the theme at its place follows
// a new theme.
class PaintedIconEngine final : public QIconEngine
{
public:
    using Paint = std::function<void(QPainter &, const QRectF &, QIcon::Mode)>;

    // Takes the drawing function by value and moves it in; the function is the engine's only
    // state, so clone() copies just it and its captures.
    explicit PaintedIconEngine(Paint paint)
        : m_paint(std::move(paint))
    { }

    // The icon state (on or off) is ignored, so both states draw the same picture; the rect
    // becomes floating point so shapes keep fractional coordinates.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        m_paint(*painter, QRectF(rect), mode);
    }
    // A plain pixmap request is a scaled one at ratio 1, so both requests share one drawing path.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(
        const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The buffer is sized in device pixels while drawing uses logical ones: a 16x16 request at
        // scale 2 makes a 32x32 pixmap with ratio 2, and the icon is drawn into a 16x16 logical
        // rect that fills it.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // Filled transparent first, since a new QPixmap's contents are undefined and the icons
        // mostly stroke outlines over the ground.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
    // Copies the std::function with its captures (icon, colour, widget guard), so a clone draws
    // exactly as the original does.
    QIconEngine *clone() const override { return new PaintedIconEngine(*this); }

private:
    // Called on every paint and pixmap request; no image is cached, which is what lets colours
    // read at draw time follow the theme.
    Paint m_paint;
};

// Only Disabled changes the colour, scaling its alpha to 40 percent: opaque 1.0 becomes 0.4, a
// half-transparent 0.5 becomes 0.2. Active and Selected draw in the given colour.
QColor inMode(QColor color, QIcon::Mode mode)
{
    if (mode == QIcon::Disabled)
        color.setAlphaF(color.alphaF() * 0.4);
    return color;
}

} // namespace

namespace {

// Draws on the icon's unit square: coordinates run from 0 to 1 across the box.
class UnitPainter
{
public:
    // The box must be square, because only its width is read as the side; paintKitIcon always
    // passes a square. The pen is 9 percent of the side with round ends and joins, but never under
    // one pixel: a 24 px side gives 2.16, an 8 px side's 0.72 is raised to 1.
    UnitPainter(QPainter &painter, const QRectF &square, const QColor &color)
        : p(painter)
        , box(square)
        , side(square.width())
        , color(color)
        , pen(color, qMax(1.0, side * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
    {
        // Starts in outline mode; solid() and stroke() switch between filling and outlining, and
        // the helpers that fill switch back to stroke() so later shapes are outlined again.
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    }

    // Maps unit coordinates to the painter's: on a box at (10, 20) with side 24, (0.5, 0.5) lands
    // at (22, 32).
    QPointF at(double x, double y) const
    {
        return QPointF(box.left() + x * side, box.top() + y * side);
    }
    // Width and height scale by the same side, so a square in unit terms stays square on screen.
    QRectF rect(double x, double y, double w, double h) const
    {
        return QRectF(at(x, y), QSizeF(w * side, h * side));
    }
    void line(double x1, double y1, double x2, double y2) { p.drawLine(at(x1, y1), at(x2, y2)); }
    // The first point starts the path and each later one draws a line to it; with closed set, the
    // last point joins back to the first. An empty list draws an empty path.
    void poly(std::initializer_list<QPointF> points, bool closed = false)
    {
        QPainterPath path;
        bool first = true;
        for (const QPointF &point : points) {
            if (first)
                path.moveTo(at(point.x(), point.y()));
            else
                path.lineTo(at(point.x(), point.y()));
            first = false;
        }
        if (closed)
            path.closeSubpath();
        p.drawPath(path);
    }
    // Fills the closed shape with no outline, then restores the stroke pen and empty brush.
    void fillPoly(std::initializer_list<QPointF> points)
    {
        solid();
        poly(points, true);
        stroke();
    }
    // r is a unit radius, used for both axes so the circle stays round.
    void circle(double cx, double cy, double r) { p.drawEllipse(at(cx, cy), r * side, r * side); }
    void dot(double cx, double cy, double r)
    {
        solid();
        circle(cx, cy, r);
        stroke();
    }
    void roundRect(double x, double y, double w, double h, double r)
    {
        p.drawRoundedRect(rect(x, y, w, h), r * side, r * side);
    }
    // Degrees as QPainter counts them: 0 at three o'clock, counter-clockwise.
    void arc(double cx, double cy, double r, double start, double span)
    {
        // QPainter takes angles in sixteenths of a degree, so 20 becomes 320; the int conversion
        // drops any fraction of a sixteenth.
        p.drawArc(rect(cx - r, cy - r, 2 * r, 2 * r), int(start * 16), int(span * 16));
    }
    // The bar across "off" icons.
    void slash() { line(0.14, 0.14, 0.86, 0.86); }
    // Fill mode: no outline and the icon's colour as brush. It stays set until stroke() or a
    // direct change, so a caller that fills must switch back before outlining.
    void solid()
    {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    }
    void stroke()
    {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    }

    // The painter is borrowed and must outlive this object; changes made through it last until
    // paintKitIcon restores the painter.
    QPainter &p;
    QRectF box;
    // The length of the unit: every coordinate, radius and corner rounding is multiplied by it.
    double side;
    QColor color;
    // Kept so stroke() can put back the same outline pen after a fill.
    QPen pen;
};

// A head circle, and shoulders drawn as the upper arc from 20 to 160 degrees around a centre low
// in the box; scale shrinks both for icons that need room beside the figure. At scale 1 the head
// spans y 0.19 to 0.49 and the shoulders rise to y 0.6.
void drawPerson(UnitPainter &u, double cx, double scale)
{
    u.circle(cx, 0.34, 0.15 * scale);
    u.arc(cx, 0.9, 0.3 * scale, 20, 140);
}

void drawCamera(UnitPainter &u)
{
    // A body with a raised hump in the middle of its top edge, closed back to the start, and a
    // round lens inside.
    u.poly({ { 0.12, 0.3 }, { 0.34, 0.3 }, { 0.4, 0.2 }, { 0.6, 0.2 }, { 0.66, 0.3 }, { 0.88, 0.3 },
               { 0.88, 0.8 }, { 0.12, 0.8 } },
        true);
    u.circle(0.5, 0.54, 0.14);
}

void drawVideoCamera(UnitPainter &u)
{
    // A rounded body with a trapezoid lens on its right edge, from x 0.66 to 0.9.
    u.roundRect(0.1, 0.3, 0.56, 0.42, 0.06);
    u.poly({ { 0.66, 0.46 }, { 0.9, 0.32 }, { 0.9, 0.7 }, { 0.66, 0.56 } }, true);
}

// The dome is one cubic curve between the two sides at y 0.42; the flared lip ends at y 0.72 and
// the clapper is a short stroke under it.
void drawBell(UnitPainter &u)
{
    QPainterPath path;
    path.moveTo(u.at(0.2, 0.72));
    path.lineTo(u.at(0.28, 0.6));
    path.lineTo(u.at(0.28, 0.42));
    path.cubicTo(u.at(0.28, 0.16), u.at(0.72, 0.16), u.at(0.72, 0.42));
    path.lineTo(u.at(0.72, 0.6));
    path.lineTo(u.at(0.8, 0.72));
    path.closeSubpath();
    u.p.drawPath(path);
    u.line(0.44, 0.84, 0.56, 0.84);
}

// An outline, one meridian as an ellipse 45 percent as wide as it is tall, and the equator, all
// around (cx, cy), so GlobeSearch can draw a smaller globe shifted up and left.
void drawGlobe(UnitPainter &u, double cx, double cy, double r)
{
    u.circle(cx, cy, r);
    u.p.drawEllipse(u.at(cx, cy), r * 0.45 * u.side, r * u.side);
    u.line(cx - r, cy, cx + r, cy);
}

// Frame, a mountain line and a filled sun.
void drawPicture(UnitPainter &u)
{
    u.roundRect(0.12, 0.18, 0.76, 0.64, 0.06);
    u.poly({ { 0.18, 0.74 }, { 0.4, 0.5 }, { 0.56, 0.64 }, { 0.66, 0.56 }, { 0.82, 0.74 } });
    u.dot(0.66, 0.36, 0.05);
}

// The horn is filled first and then outlined with the same points, so the filled variant keeps the
// outlined one's size and edges; the short stroke from its base is the handle.
void drawLoudspeaker(UnitPainter &u, bool filled)
{
    const std::initializer_list<QPointF> horn { { 0.12, 0.4 }, { 0.36, 0.4 }, { 0.8, 0.16 },
        { 0.8, 0.84 }, { 0.36, 0.6 }, { 0.12, 0.6 } };
    if (filled)
        u.fillPoly(horn);
    u.poly(horn, true);
    u.poly({ { 0.3, 0.6 }, { 0.38, 0.86 } });
}

void drawSpeaker(UnitPainter &u)
{
    // A cone that ends at x 0.5, leaving the right half free for the sound arcs the Speaker icon
    // adds.
    u.poly(
        { { 0.14, 0.4 }, { 0.3, 0.4 }, { 0.5, 0.22 }, { 0.5, 0.78 }, { 0.3, 0.6 }, { 0.14, 0.6 } },
        true);
}

void drawMagnifier(UnitPainter &u)
{
    // The handle starts just outside the rim, which at 45 degrees lies at 0.42 + 0.26 × 0.707 ≈
    // 0.60.
    u.circle(0.42, 0.42, 0.26);
    u.line(0.62, 0.62, 0.86, 0.86);
}

// Back, close, chevron and the other marks of navigation and lists.
bool drawNavigationIcon(UnitPainter &u, KitIcon icon)
{
    // Each group returns false for an icon it does not draw, before drawing anything, so
    // paintKitIcon can offer the icon to the next group.
    QPainterPath path;
    switch (icon) {
    case KitIcon::Search:
        // The rectangle spans two unit points, so the lens is a circle of diameter 0.54 from 0.14
        // to 0.68.
        u.p.drawEllipse(QRectF(u.at(0.14, 0.14), u.at(0.68, 0.68)));
        u.p.drawLine(u.at(0.64, 0.64), u.at(0.86, 0.86));
        break;
    case KitIcon::Back:
        path.moveTo(u.at(0.62, 0.18));
        path.lineTo(u.at(0.3, 0.5));
        path.lineTo(u.at(0.62, 0.82));
        u.p.drawPath(path);
        break;
    case KitIcon::Chevron:
        path.moveTo(u.at(0.4, 0.22));
        path.lineTo(u.at(0.68, 0.5));
        path.lineTo(u.at(0.4, 0.78));
        u.p.drawPath(path);
        break;
    case KitIcon::Close:
        u.p.drawLine(u.at(0.25, 0.25), u.at(0.75, 0.75));
        u.p.drawLine(u.at(0.75, 0.25), u.at(0.25, 0.75));
        break;
    case KitIcon::Plus:
        u.p.drawLine(u.at(0.5, 0.2), u.at(0.5, 0.8));
        u.p.drawLine(u.at(0.2, 0.5), u.at(0.8, 0.5));
        break;
    case KitIcon::Check:
        path.moveTo(u.at(0.2, 0.52));
        path.lineTo(u.at(0.42, 0.74));
        path.lineTo(u.at(0.8, 0.3));
        u.p.drawPath(path);
        break;
    case KitIcon::MoreHorizontal:
        // These cases set pen and brush directly rather than through solid(); the changes last
        // only until paintKitIcon restores the painter.
        u.p.setPen(Qt::NoPen);
        u.p.setBrush(u.color);
        for (double x : { 0.22, 0.5, 0.78 })
            u.p.drawEllipse(u.at(x, 0.5), u.side * 0.08, u.side * 0.08);
        break;
    case KitIcon::Pin:
        u.p.setPen(Qt::NoPen);
        u.p.setBrush(u.color);
        path.moveTo(u.at(0.36, 0.14));
        path.lineTo(u.at(0.64, 0.14));
        path.lineTo(u.at(0.6, 0.44));
        path.lineTo(u.at(0.74, 0.58));
        path.lineTo(u.at(0.26, 0.58));
        path.lineTo(u.at(0.4, 0.44));
        path.closeSubpath();
        u.p.drawPath(path);
        // The head was filled without an outline; the pen comes back only for the needle, and the
        // filled brush left in place does not affect a line.
        u.p.setPen(u.pen);
        u.p.drawLine(u.at(0.5, 0.58), u.at(0.5, 0.88));
        break;
    case KitIcon::BrokenPicture:
        // The frame is cut by a jagged break: the upper part is one closed outline, and the lower
        // part is three open strokes, leaving a gap on the left between y 0.62 and 0.72.
        path.moveTo(u.at(0.14, 0.2));
        path.lineTo(u.at(0.86, 0.2));
        path.lineTo(u.at(0.86, 0.5));
        path.lineTo(u.at(0.7, 0.6));
        path.lineTo(u.at(0.56, 0.5));
        path.lineTo(u.at(0.42, 0.62));
        path.lineTo(u.at(0.14, 0.56));
        path.closeSubpath();
        u.p.drawPath(path);
        u.p.drawLine(u.at(0.14, 0.72), u.at(0.14, 0.82));
        u.p.drawLine(u.at(0.14, 0.82), u.at(0.86, 0.82));
        u.p.drawLine(u.at(0.86, 0.82), u.at(0.86, 0.7));
        u.p.drawEllipse(u.at(0.34, 0.36), u.side * 0.06, u.side * 0.06);
        break;
    case KitIcon::ChatBubble:
        // The bubble is a rounded rect built in a path; its tail is two strokes from the lower
        // edge meeting at (0.24, 0.86).
        path.addRoundedRect(
            QRectF(u.at(0.12, 0.16), u.at(0.88, 0.7)), u.side * 0.14, u.side * 0.14);
        u.p.drawPath(path);
        u.p.drawLine(u.at(0.3, 0.7), u.at(0.24, 0.86));
        u.p.drawLine(u.at(0.24, 0.86), u.at(0.46, 0.7));
        break;
    default:
        return false;
    }
    return true;
}

// People and conversations.
bool drawPeopleIcon(UnitPainter &u, KitIcon icon)
{
    switch (icon) {
    case KitIcon::MoreVertical:
        // Filled dots of radius 0.08, the same size as MoreHorizontal's.
        for (double y : { 0.22, 0.5, 0.78 })
            u.dot(0.5, y, 0.08);
        break;
    case KitIcon::Person:
        drawPerson(u, 0.5, 1.0);
        break;
    case KitIcon::PersonAdd:
        // Shifted left and shrunk to 0.9 so the plus (vertical 0.3 to 0.54, horizontal 0.68 to
        // 0.92) fits on its right.
        drawPerson(u, 0.4, 0.9);
        u.line(0.8, 0.3, 0.8, 0.54);
        u.line(0.68, 0.42, 0.92, 0.42);
        break;
    case KitIcon::PersonRemove:
        drawPerson(u, 0.4, 0.9);
        u.line(0.68, 0.42, 0.92, 0.42);
        break;
    case KitIcon::People:
        // The second person stands behind the first: its shoulder shows only beside the first
        // one's, so the two outlines never cross.
        drawPerson(u, 0.38, 0.85);
        // The second head is smaller and higher on the right; its shoulder arc covers only 10 to
        // 68 degrees.
        u.circle(0.7, 0.3, 0.11);
        u.arc(0.7, 0.84, 0.23, 10, 58);
        break;
    case KitIcon::GroupAdd:
        // The second figure is only a head; the space its shoulders would take goes to the plus at
        // the lower right.
        drawPerson(u, 0.34, 0.85);
        u.circle(0.62, 0.36, 0.1);
        u.line(0.84, 0.56, 0.84, 0.8);
        u.line(0.72, 0.68, 0.96, 0.68);
        break;
    case KitIcon::Robot:
        u.roundRect(0.18, 0.32, 0.64, 0.5, 0.12);
        u.line(0.5, 0.32, 0.5, 0.18);
        u.dot(0.5, 0.15, 0.04);
        u.dot(0.37, 0.54, 0.055);
        u.dot(0.63, 0.54, 0.055);
        u.line(0.4, 0.7, 0.6, 0.7);
        u.line(0.1, 0.5, 0.1, 0.64);
        u.line(0.9, 0.5, 0.9, 0.64);
        break;
    case KitIcon::Forum:
        u.roundRect(0.1, 0.14, 0.56, 0.42, 0.08);
        u.poly({ { 0.24, 0.56 }, { 0.2, 0.7 }, { 0.38, 0.56 } });
        // The back bubble stays open and stops short of the front one at both ends, so it reads as
        // lying behind it.
        u.poly({ { 0.74, 0.32 }, { 0.9, 0.32 }, { 0.9, 0.74 }, { 0.8, 0.74 }, { 0.8, 0.86 },
            { 0.66, 0.74 }, { 0.36, 0.74 }, { 0.36, 0.64 } });
        break;
    case KitIcon::MarkRead:
        // Two check marks, the second shifted right, sharing the same end height.
        u.poly({ { 0.06, 0.54 }, { 0.24, 0.72 }, { 0.56, 0.3 } });
        u.poly({ { 0.38, 0.62 }, { 0.48, 0.72 }, { 0.9, 0.3 } });
        break;
    case KitIcon::Star:
    case KitIcon::Verified: {
        QPainterPath star;
        // Ten points alternate between outer radius 0.4 (even i) and inner 0.18 (odd i), 36
        // degrees apart, starting straight up; y is subtracted because screen y grows downward. i
        // = 0 gives (0.5, 0.14), and i = 1 at 126 degrees gives about (0.39, 0.39).
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 0.18 : 0.4;
            const double angle = M_PI / 2 + i * M_PI / 5;
            const QPointF point = u.at(0.5 + r * std::cos(angle), 0.54 - r * std::sin(angle));
            if (i == 0)
                star.moveTo(point);
            else
                star.lineTo(point);
        }
        star.closeSubpath();
        // Star is filled with no outline and stops here, leaving the painter in fill mode until
        // paintKitIcon restores it; Verified goes on to draw a ring with a check mark.
        if (icon == KitIcon::Star) {
            u.solid();
            u.p.drawPath(star);
            break;
        }
        u.circle(0.5, 0.5, 0.38);
        u.poly({ { 0.34, 0.5 }, { 0.46, 0.62 }, { 0.68, 0.38 } });
        break;
    }
    case KitIcon::Block:
        u.circle(0.5, 0.5, 0.36);
        u.line(0.25, 0.25, 0.75, 0.75);
        break;
    case KitIcon::Archive:
        u.roundRect(0.12, 0.16, 0.76, 0.18, 0.03);
        u.poly({ { 0.18, 0.34 }, { 0.18, 0.84 }, { 0.82, 0.84 }, { 0.82, 0.34 } });
        u.line(0.4, 0.5, 0.6, 0.5);
        break;
    default:
        return false;
    }
    return true;
}

// Security and state.
bool drawStateIcon(UnitPainter &u, KitIcon icon)
{
    QPainterPath path;
    switch (icon) {
    case KitIcon::Lock:
    case KitIcon::LockOpen:
        // Both locks share the body, the keyhole dot and the left shackle leg up to y 0.3, where
        // the arc of radius 0.18 starts at x 0.32.
        u.roundRect(0.2, 0.44, 0.6, 0.44, 0.06);
        u.line(0.32, 0.44, 0.32, 0.3);
        // Closed: the arc covers the whole upper half to x 0.68 and a right leg comes down into
        // the body. Open: the arc runs from 20 to 180 degrees, so its right end hangs free above
        // the body.
        if (icon == KitIcon::Lock) {
            u.arc(0.5, 0.3, 0.18, 0, 180);
            u.line(0.68, 0.3, 0.68, 0.44);
        } else {
            u.arc(0.5, 0.3, 0.18, 20, 160);
        }
        u.dot(0.5, 0.66, 0.05);
        break;
    case KitIcon::Eye:
    case KitIcon::EyeOff:
        // Two quadratic curves share the corner points; their control points at y 0.1 and 0.9 bow
        // the outline to about y 0.3 and 0.7 at the middle.
        path.moveTo(u.at(0.08, 0.5));
        path.quadTo(u.at(0.5, 0.1), u.at(0.92, 0.5));
        path.quadTo(u.at(0.5, 0.9), u.at(0.08, 0.5));
        u.p.drawPath(path);
        u.circle(0.5, 0.5, 0.12);
        if (icon == KitIcon::EyeOff)
            u.slash();
        break;
    case KitIcon::Bell:
        drawBell(u);
        break;
    case KitIcon::BellOff:
        drawBell(u);
        u.slash();
        break;
    case KitIcon::Info:
    case KitIcon::Error:
    case KitIcon::Report:
    case KitIcon::ReportOff:
        // The reports use an octagon with corners cut at 0.34 and 0.66; Info and Error use a
        // circle of radius 0.4.
        if (icon == KitIcon::Report || icon == KitIcon::ReportOff)
            u.poly({ { 0.34, 0.1 }, { 0.66, 0.1 }, { 0.9, 0.34 }, { 0.9, 0.66 }, { 0.66, 0.9 },
                       { 0.34, 0.9 }, { 0.1, 0.66 }, { 0.1, 0.34 } },
                true);
        else
            u.circle(0.5, 0.5, 0.4);
        // Info puts the dot above the bar, like an i; Error and the reports put it below, like an
        // exclamation mark.
        if (icon == KitIcon::Info) {
            u.line(0.5, 0.46, 0.5, 0.72);
            u.dot(0.5, 0.32, 0.05);
        } else {
            u.line(0.5, 0.28, 0.5, 0.54);
            u.dot(0.5, 0.7, 0.05);
        }
        if (icon == KitIcon::ReportOff)
            u.slash();
        break;
    case KitIcon::CloudOff:
        // Three cubic curves make the left, top and right bumps; closing the path draws the flat
        // bottom along y 0.74.
        path.moveTo(u.at(0.26, 0.74));
        path.cubicTo(u.at(0.04, 0.74), u.at(0.06, 0.44), u.at(0.28, 0.46));
        path.cubicTo(u.at(0.32, 0.2), u.at(0.7, 0.18), u.at(0.72, 0.44));
        path.cubicTo(u.at(0.96, 0.44), u.at(0.96, 0.74), u.at(0.74, 0.74));
        path.closeSubpath();
        u.p.drawPath(path);
        u.slash();
        break;
    case KitIcon::SearchOff:
        drawMagnifier(u);
        // A small cross inside the lens marks the search as off.
        u.line(0.32, 0.32, 0.52, 0.52);
        u.line(0.52, 0.32, 0.32, 0.52);
        break;
    default:
        return false;
    }
    return true;
}

// Pictures, video and sound.
bool drawMediaIcon(UnitPainter &u, KitIcon icon)
{
    switch (icon) {
    case KitIcon::Camera:
        drawCamera(u);
        break;
    case KitIcon::CameraOff:
        drawCamera(u);
        u.slash();
        break;
    case KitIcon::VideoCamera:
        drawVideoCamera(u);
        break;
    case KitIcon::VideoCameraOff:
        drawVideoCamera(u);
        u.slash();
        break;
    case KitIcon::Picture:
        drawPicture(u);
        break;
    case KitIcon::AddPicture:
        // The frame is left open at its top right corner to make room for the plus, which runs
        // from x 0.68 to 0.92.
        u.poly({ { 0.62, 0.18 }, { 0.12, 0.18 }, { 0.12, 0.82 }, { 0.82, 0.82 }, { 0.82, 0.44 } });
        u.poly({ { 0.18, 0.74 }, { 0.38, 0.52 }, { 0.54, 0.66 }, { 0.64, 0.58 }, { 0.76, 0.74 } });
        u.line(0.8, 0.08, 0.8, 0.32);
        u.line(0.68, 0.2, 0.92, 0.2);
        break;
    case KitIcon::PhotoLibrary:
        u.roundRect(0.26, 0.1, 0.64, 0.64, 0.06);
        // The back sheet shows only as an L along the lower left of the front frame.
        u.poly({ { 0.1, 0.28 }, { 0.1, 0.9 }, { 0.72, 0.9 } });
        u.poly({ { 0.32, 0.66 }, { 0.5, 0.44 }, { 0.64, 0.56 }, { 0.84, 0.36 } });
        break;
    case KitIcon::Movie:
        u.roundRect(0.1, 0.22, 0.8, 0.6, 0.06);
        u.line(0.1, 0.36, 0.9, 0.36);
        // Three slanted clapper stripes, each running from 0.06 left of its x at the top to 0.02
        // right of it at the bar.
        for (double x : { 0.3, 0.5, 0.7 })
            u.line(x - 0.06, 0.22, x + 0.02, 0.36);
        break;
    case KitIcon::Play:
        u.fillPoly({ { 0.3, 0.18 }, { 0.82, 0.5 }, { 0.3, 0.82 } });
        break;
    case KitIcon::Pause:
        // Filled bars; the painter stays in fill mode until paintKitIcon restores it.
        u.solid();
        u.p.drawRoundedRect(u.rect(0.26, 0.2, 0.16, 0.6), u.side * 0.03, u.side * 0.03);
        u.p.drawRoundedRect(u.rect(0.58, 0.2, 0.16, 0.6), u.side * 0.03, u.side * 0.03);
        break;
    case KitIcon::Microphone:
        u.roundRect(0.36, 0.1, 0.28, 0.5, 0.14);
        // The lower half arc, from 180 to 360 degrees, cradles the capsule, and the stem drops
        // from its bottom at y 0.72.
        u.arc(0.5, 0.46, 0.26, 180, 180);
        u.line(0.5, 0.72, 0.5, 0.88);
        break;
    case KitIcon::Speaker:
        drawSpeaker(u);
        // Arcs from -50 to 50 degrees around the centre open to the right of the cone: the inner
        // one reaches x 0.68, the outer one 0.84.
        u.arc(0.5, 0.5, 0.18, -50, 100);
        u.arc(0.5, 0.5, 0.34, -50, 100);
        break;
    case KitIcon::Loudspeaker:
        drawLoudspeaker(u, false);
        break;
    case KitIcon::LoudspeakerFilled:
        drawLoudspeaker(u, true);
        break;
    case KitIcon::SoundWave:
        // Bar heights are scaled by 1.6 about the middle: the tallest, 0.44, runs from y 0.148 to
        // 0.852.
        for (const auto &[x, h] : { std::pair { 0.18, 0.16 }, { 0.34, 0.32 }, { 0.5, 0.44 },
                 { 0.66, 0.28 }, { 0.82, 0.14 } })
            u.line(x, 0.5 - h / 2 * 1.6, x, 0.5 + h / 2 * 1.6);
        break;
    case KitIcon::FullScreen:
        u.poly({ { 0.14, 0.36 }, { 0.14, 0.14 }, { 0.36, 0.14 } });
        u.poly({ { 0.64, 0.14 }, { 0.86, 0.14 }, { 0.86, 0.36 } });
        u.poly({ { 0.86, 0.64 }, { 0.86, 0.86 }, { 0.64, 0.86 } });
        u.poly({ { 0.36, 0.86 }, { 0.14, 0.86 }, { 0.14, 0.64 } });
        break;
    case KitIcon::ExitFullScreen:
        // The same four corner marks as FullScreen with the bend moved inward, so each points
        // toward the centre.
        u.poly({ { 0.14, 0.36 }, { 0.36, 0.36 }, { 0.36, 0.14 } });
        u.poly({ { 0.64, 0.14 }, { 0.64, 0.36 }, { 0.86, 0.36 } });
        u.poly({ { 0.86, 0.64 }, { 0.64, 0.64 }, { 0.64, 0.86 } });
        u.poly({ { 0.36, 0.86 }, { 0.36, 0.64 }, { 0.14, 0.64 } });
        break;
    default:
        return false;
    }
    return true;
}

// Actions.
bool drawActionIcon(UnitPainter &u, KitIcon icon)
{
    switch (icon) {
    case KitIcon::Send:
        // A filled arrowhead; the fourth point at x 0.18 notches its back edge.
        u.fillPoly({ { 0.1, 0.16 }, { 0.9, 0.5 }, { 0.1, 0.84 }, { 0.18, 0.5 } });
        break;
    case KitIcon::Copy:
        u.roundRect(0.34, 0.3, 0.5, 0.58, 0.06);
        // The back sheet is an open outline that stops short of the front sheet, which is drawn
        // whole.
        u.poly({ { 0.2, 0.7 }, { 0.16, 0.7 }, { 0.16, 0.12 }, { 0.62, 0.12 }, { 0.62, 0.2 } });
        break;
    case KitIcon::Edit:
        u.poly(
            { { 0.2, 0.8 }, { 0.22, 0.64 }, { 0.66, 0.2 }, { 0.8, 0.34 }, { 0.36, 0.78 } }, true);
        u.line(0.56, 0.3, 0.7, 0.44);
        break;
    case KitIcon::Delete:
        u.line(0.16, 0.26, 0.84, 0.26);
        u.poly({ { 0.38, 0.26 }, { 0.4, 0.14 }, { 0.6, 0.14 }, { 0.62, 0.26 } });
        u.poly({ { 0.24, 0.26 }, { 0.28, 0.86 }, { 0.72, 0.86 }, { 0.76, 0.26 } });
        u.line(0.42, 0.4, 0.42, 0.72);
        u.line(0.58, 0.4, 0.58, 0.72);
        break;
    case KitIcon::Refresh:
        // The ring runs from 60 to 360 degrees, leaving a gap at the upper right where the
        // arrowhead sits, near the arc's end at about (0.66, 0.22).
        u.arc(0.5, 0.5, 0.32, 60, 300);
        u.poly({ { 0.64, 0.12 }, { 0.68, 0.24 }, { 0.56, 0.3 } });
        break;
    case KitIcon::Swap:
        u.poly({ { 0.14, 0.34 }, { 0.84, 0.34 } });
        u.poly({ { 0.68, 0.18 }, { 0.84, 0.34 }, { 0.68, 0.5 } });
        u.poly({ { 0.86, 0.66 }, { 0.16, 0.66 } });
        u.poly({ { 0.32, 0.5 }, { 0.16, 0.66 }, { 0.32, 0.82 } });
        break;
    case KitIcon::Link:
        // The links are drawn as pills along a turned axis, with the turn made about the centre;
        // save and restore keep the transform off later drawing. The pills span x -0.42 to 0.02
        // and -0.02 to 0.42, overlapping by 0.04.
        u.p.save();
        u.p.translate(u.at(0.5, 0.5));
        u.p.rotate(-45);
        u.p.drawRoundedRect(QRectF(-0.42 * u.side, -0.13 * u.side, 0.44 * u.side, 0.26 * u.side),
            0.13 * u.side, 0.13 * u.side);
        u.p.drawRoundedRect(QRectF(-0.02 * u.side, -0.13 * u.side, 0.44 * u.side, 0.26 * u.side),
            0.13 * u.side, 0.13 * u.side);
        u.p.restore();
        break;
    case KitIcon::OpenInNew:
        u.poly({ { 0.44, 0.16 }, { 0.16, 0.16 }, { 0.16, 0.84 }, { 0.84, 0.84 }, { 0.84, 0.56 } });
        u.line(0.48, 0.52, 0.86, 0.14);
        u.poly({ { 0.6, 0.14 }, { 0.86, 0.14 }, { 0.86, 0.4 } });
        break;
    case KitIcon::Filter:
        u.poly({ { 0.12, 0.2 }, { 0.88, 0.2 }, { 0.58, 0.54 }, { 0.58, 0.84 }, { 0.42, 0.74 },
                   { 0.42, 0.54 } },
            true);
        break;
    case KitIcon::ExpandMore:
        u.poly({ { 0.22, 0.38 }, { 0.5, 0.66 }, { 0.78, 0.38 } });
        break;
    case KitIcon::SignOut:
        u.poly({ { 0.5, 0.16 }, { 0.16, 0.16 }, { 0.16, 0.84 }, { 0.5, 0.84 } });
        u.line(0.38, 0.5, 0.86, 0.5);
        u.poly({ { 0.7, 0.34 }, { 0.86, 0.5 }, { 0.7, 0.66 } });
        break;
    case KitIcon::Cancel:
        u.circle(0.5, 0.5, 0.38);
        u.line(0.36, 0.36, 0.64, 0.64);
        u.line(0.64, 0.36, 0.36, 0.64);
        break;
    case KitIcon::Smiley:
        u.circle(0.5, 0.5, 0.38);
        u.dot(0.37, 0.42, 0.045);
        u.dot(0.63, 0.42, 0.045);
        // The mouth is the arc from 200 to 340 degrees, the lower part of a circle centred just
        // below the eyes.
        u.arc(0.5, 0.52, 0.2, 200, 140);
        break;
    case KitIcon::Keyboard:
        u.roundRect(0.08, 0.24, 0.84, 0.52, 0.06);
        // Two rows of five key dots, with a space bar below them.
        for (double y : { 0.38, 0.5 })
            for (double x : { 0.22, 0.36, 0.5, 0.64, 0.78 })
                u.dot(x, y, 0.03);
        u.line(0.32, 0.63, 0.68, 0.63);
        break;
    case KitIcon::File:
        // A page with its top right corner cut, and the fold drawn over it as a separate open
        // stroke.
        u.poly({ { 0.22, 0.1 }, { 0.58, 0.1 }, { 0.8, 0.32 }, { 0.8, 0.9 }, { 0.22, 0.9 } }, true);
        u.poly({ { 0.58, 0.1 }, { 0.58, 0.32 }, { 0.8, 0.32 } });
        break;
    default:
        return false;
    }
    return true;
}

// Places and devices.
bool drawPlaceIcon(UnitPainter &u, KitIcon icon)
{
    switch (icon) {
    case KitIcon::Settings:
        // Eight teeth at 45-degree steps, each a stroke from radius 0.3 to 0.4, just outside the
        // ring of 0.28.
        for (int i = 0; i < 8; ++i) {
            const double angle = i * M_PI / 4;
            u.line(0.5 + 0.3 * std::cos(angle), 0.5 + 0.3 * std::sin(angle),
                0.5 + 0.4 * std::cos(angle), 0.5 + 0.4 * std::sin(angle));
        }
        u.circle(0.5, 0.5, 0.28);
        u.circle(0.5, 0.5, 0.1);
        break;
    case KitIcon::Globe:
        drawGlobe(u, 0.5, 0.5, 0.38);
        break;
    case KitIcon::GlobeSearch:
        drawGlobe(u, 0.42, 0.42, 0.3);
        // The globe's rim reaches about 0.63 at 45 degrees, so the handle from 0.66 starts just
        // outside it.
        u.line(0.66, 0.66, 0.88, 0.88);
        break;
    case KitIcon::Terminal:
        u.roundRect(0.08, 0.16, 0.84, 0.68, 0.06);
        u.poly({ { 0.22, 0.36 }, { 0.36, 0.5 }, { 0.22, 0.64 } });
        u.line(0.44, 0.66, 0.66, 0.66);
        break;
    case KitIcon::Scanner:
        u.poly({ { 0.12, 0.32 }, { 0.12, 0.12 }, { 0.32, 0.12 } });
        u.poly({ { 0.68, 0.12 }, { 0.88, 0.12 }, { 0.88, 0.32 } });
        u.poly({ { 0.88, 0.68 }, { 0.88, 0.88 }, { 0.68, 0.88 } });
        u.poly({ { 0.32, 0.88 }, { 0.12, 0.88 }, { 0.12, 0.68 } });
        u.line(0.2, 0.5, 0.8, 0.5);
        break;
    case KitIcon::Devices:
        // A screen with a base line below it, and a phone standing to its right.
        u.roundRect(0.08, 0.2, 0.56, 0.42, 0.04);
        u.line(0.24, 0.76, 0.5, 0.76);
        u.roundRect(0.68, 0.34, 0.24, 0.46, 0.04);
        break;
    case KitIcon::Desktop:
        u.roundRect(0.1, 0.16, 0.8, 0.52, 0.05);
        u.line(0.5, 0.68, 0.5, 0.82);
        u.line(0.32, 0.84, 0.68, 0.84);
        break;
    case KitIcon::Insights:
        // A rising line with dots on its two inner corners and an arrowhead at its top end.
        u.poly({ { 0.1, 0.78 }, { 0.36, 0.5 }, { 0.56, 0.64 }, { 0.88, 0.26 } });
        u.dot(0.36, 0.5, 0.05);
        u.dot(0.56, 0.64, 0.05);
        u.poly({ { 0.7, 0.26 }, { 0.88, 0.26 }, { 0.88, 0.44 } });
        break;
    case KitIcon::Book:
        // The open book is one closed outline, and the spine is drawn down its middle.
        u.poly({ { 0.5, 0.26 }, { 0.3, 0.18 }, { 0.08, 0.2 }, { 0.08, 0.8 }, { 0.3, 0.78 },
                   { 0.5, 0.86 }, { 0.7, 0.78 }, { 0.92, 0.8 }, { 0.92, 0.2 }, { 0.7, 0.18 } },
            true);
        u.line(0.5, 0.26, 0.5, 0.86);
        break;

    default:
        return false;
    }
    return true;
}

} // namespace

QList<KitIcon> allKitIcons()
{
    QList<KitIcon> icons;
    // Walks the integers from 0 up to Book's value, so it yields every icon in order only while
    // the enumerators keep their default consecutive values and Book stays last.
    for (int i = 0; i <= int(KitIcon::Book); ++i)
        icons.append(KitIcon(i));
    return icons;
}

void paintKitIcon(QPainter &painter, KitIcon icon, const QRectF &box, const QColor &color)
{
    // The shorter side sets the square, which is centred in the box: a 40x24 box gives side 24 at
    // x offset 8, so icons never stretch.
    const double side = qMin(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // Save and restore bracket the drawing, so the pen, brush, transform and hints that the group
    // functions change do not leak into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    UnitPainter u(painter, square, color);
    // Each group draws only its own icons, and says whether the icon was one of them.
    for (const auto draw : { drawNavigationIcon, drawPeopleIcon, drawStateIcon, drawMediaIcon,
             drawActionIcon, drawPlaceIcon }) {
        // The first group that draws the icon ends the loop; an icon that no group claims leaves
        // the box empty.
        if (draw(u, icon))
            break;
    }
    painter.restore();
}

QIcon kitIcon(KitIcon icon, const QColor &color)
{
    // The colour is captured once and only the mode is applied at each draw, so this icon keeps
    // its colour across theme changes.
    return QIcon(new PaintedIconEngine(
        [icon, color](QPainter &painter, const QRectF &box, QIcon::Mode mode) {
            paintKitIcon(painter, icon, box, inMode(color, mode));
        }));
}

QIcon paintedIcon(std::function<void(QPainter &painter, const QRectF &box)> paint)
{
    return QIcon(new PaintedIconEngine(
        [paint = std::move(paint)](QPainter &painter, const QRectF &box, QIcon::Mode mode) {
            painter.save();
            if (mode == QIcon::Disabled)
                painter.setOpacity(0.4);
            paint(painter, box);
            painter.restore();
        }));
}

QColor iconColor(IconRole role, const QWidget *place)
{
    // The palette is read at each call, so an engine that calls this while painting gets the theme
    // in force then.
    const KitLook look = KitLook::at(place);
    const VeyPalette &palette = look.palette();
    switch (role) {
    case IconRole::Normal:
        return palette.text;
    case IconRole::Secondary:
        return palette.secondaryText;
    case IconRole::Muted:
        return palette.muted;
    case IconRole::Accent:
        return palette.primary;
    case IconRole::Danger:
        return palette.error;
    case IconRole::OnAccent:
        return palette.onPrimary;
    case IconRole::Caution:
        return palette.caution;
    case IconRole::Star:
        return palette.star;
    }
    // Reached only for a value outside the enumerators, which falls back to the text colour.
    return palette.text;
}

QIcon kitIcon(KitIcon icon, IconRole role, const QWidget *place)
{
    // The colour taken at creation, used once the widget is gone.
    const QColor first = iconColor(role, place);
    // Only read; a guard of a const object does not build here.
    const QPointer<QWidget> at(const_cast<QWidget *>(place));
    return QIcon(new PaintedIconEngine(
        [icon, role, first, at](QPainter &painter, const QRectF &box, QIcon::Mode mode) {
            // QPointer clears itself when the widget is destroyed, so each draw reads the role's
            // colour at the live widget and falls back to the creation colour after that.
            paintKitIcon(painter, icon, box, inMode(at ? iconColor(role, at) : first, mode));
        }));
}

} // namespace veyra
