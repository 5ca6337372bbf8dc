/*
 * Draws a busy indicator as a faint full ring with a 100-degree arc on top, and moves the arc
 * round with a timer. Each timer tick advances m_step and repaints, and paintEvent turns m_step
 * into the arc's start angle. A SightWatch child's seenChanged signal starts and stops the timer.
 * centredSpinnerPage puts a named spinner in the middle of a page.
 */
#include "widgets/spinner.h"

#include "widgets/kit_look.h"
#include "widgets/sight_watch.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

namespace veyra {

namespace {

constexpr int kStepsPerTurn = 12;

} // namespace

Spinner::Spinner(QWidget *parent)
    : QWidget(parent)
    , m_turn(new QTimer(this))
{
    setObjectName(QStringLiteral("spinner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_turn->setTimerType(Qt::CoarseTimer);
    // The turn length is split into kStepsPerTurn ticks using integer division, so a 1200 ms turn
    // gives 100 ms per tick.
    m_turn->setInterval(int(VeyKitMetrics::standard().spinnerTurn.count()) / kStepsPerTurn);
    connect(m_turn, &QTimer::timeout, this, [this] {
        // Wraps at kStepsPerTurn, so m_step stays between 0 and 11.
        m_step = (m_step + 1) % kStepsPerTurn;
        update();
    });
    connect(new SightWatch(this), &SightWatch::seenChanged, m_turn, [this](bool seen) {
        if (seen)
            m_turn->start();
        else
            m_turn->stop();
    });
}

void Spinner::setDiameter(double diameter)
{
    m_diameter = diameter;
    updateGeometry();
    update();
}

void Spinner::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    update();
}

bool Spinner::isTurning() const
{
    return m_turn->isActive();
}

QSize Spinner::sizeHint() const
{
    const int side = qCeil(m_diameter.value_or(VeyKitMetrics::standard().spinnerSize));
    return QSize(side, side);
}

void Spinner::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    const double stroke = look.metrics.spinnerStroke;
    // The pen straddles the path, so the box shrinks by one stroke to keep the ring inside the
    // widget. For example, a 24×24 widget with stroke 2 gets a 22-pixel box at (1, 1).
    const double side = qMin(width(), height()) - stroke;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = m_color.value_or(look.palette().primary);
    QColor track = color;
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(box);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    const double angle = 360.0 * m_step / kStepsPerTurn;
    // Angles are in sixteenths of a degree. The negative start moves 30 degrees clockwise per
    // step, and the 100-degree span runs counterclockwise from that start.
    painter.drawArc(box, int(-angle * 16), 100 * 16);
}

void Spinner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event))
        update();
}

QWidget *centredSpinnerPage(const QString &spinnerName, QWidget *page)
{
    if (!page)
        page = new QWidget;
    auto *spinner = new Spinner;
    spinner->setObjectName(spinnerName);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return page;
}

} // namespace veyra
