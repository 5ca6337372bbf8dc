#include "widgets/spinner.h"

#include "widgets/kit_look.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

namespace veyra {

Spinner::Spinner(QWidget *parent)
    : QWidget(parent)
    , m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("spinner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(int(VeyKitMetrics::standard().spinnerTurn.count()));
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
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
    return m_turn->state() == QAbstractAnimation::Running;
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
    const double angle = m_turn->currentValue().toDouble();
    painter.drawArc(box, int(-angle * 16), 100 * 16);
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}

void Spinner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event))
        update();
}

} // namespace veyra
