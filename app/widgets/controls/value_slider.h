#pragma once

#include <QSlider>

namespace veyra {

// A horizontal slider over a range of real values (a volume from 0.0 to 1.0), themed by the
// style sheet. Every move reports the value as it comes.
class ValueSlider : public QSlider
{
    Q_OBJECT

public:
    // `steps` positions between the ends; the keyboard moves one at a time.
    explicit ValueSlider(
        double minimum = 0.0, double maximum = 1.0, int steps = 100, QWidget *parent = nullptr);

    double realValue() const;
    void setRealValue(double value);
    double minimumValue() const { return m_minimum; }
    double maximumValue() const { return m_maximum; }

Q_SIGNALS:
    void realValueChanged(double value);

private:
    double m_minimum;
    double m_maximum;
};

} // namespace veyra
