/*
 * Maps a real range onto the slider's whole-number positions 0..steps, converting in both
 * directions, and sends each position change on as the real value it stands for.
 */
#include "widgets/controls/value_slider.h"

#include <QtMath>

namespace veyra {

ValueSlider::ValueSlider(double minimum, double maximum, int steps, QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
{
    setObjectName(QStringLiteral("valueSlider"));
    // At least one step, so realValue never divides by a zero maximum.
    setRange(0, qMax(1, steps));
    setSingleStep(1);
    setPageStep(qMax(1, steps / 10));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QSlider::valueChanged, this, [this] { Q_EMIT realValueChanged(realValue()); });
}

double ValueSlider::realValue() const
{
    // With 0.0 to 1.0 and 100 steps, position 25 reads 0.0 + 1.0 * 25 / 100 = 0.25.
    return m_minimum + (m_maximum - m_minimum) * value() / double(maximum());
}

void ValueSlider::setRealValue(double value)
{
    const double share
        = (qBound(m_minimum, value, m_maximum) - m_minimum) / (m_maximum - m_minimum);
    setValue(qRound(share * maximum()));
}

} // namespace veyra
