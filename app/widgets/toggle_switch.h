#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace veyra {

// An on/off switch: a rounded track in the accent colour when on, with a knob that slides.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void nextCheckState() override;

private:
    QVariantAnimation *m_slide;
};

} // namespace veyra
