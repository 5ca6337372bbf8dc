/*
 * Gives a checkable button a knob position between 0 and 1, taken from a QVariantAnimation and
 * painted by RowPainting::paintSwitch. A click goes through nextCheckState, which starts a slide
 * before changing the check state. Any other change of the check state reaches the toggled handler
 * with no slide running, and jumps there.
 */
#include "widgets/toggle_switch.h"

#include "widgets/kit_look.h"
#include "widgets/list/row_painting.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

namespace veyra {

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("toggleSwitch"));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide->setDuration(int(VeyKitMetrics::standard().switchSlide.count()));
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(0.0);
    connect(m_slide, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // A change from code jumps; a click slides (nextCheckState).
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // A click's slide is already running here, because nextCheckState starts it before
        // setChecked. Only a change made from code gets here idle and pins both ends to the new
        // state.
        if (m_slide->state() != QAbstractAnimation::Running) {
            m_slide->setStartValue(on ? 1.0 : 0.0);
            m_slide->setEndValue(on ? 1.0 : 0.0);
            m_slide->setCurrentTime(0);
        }
        update();
    });
}

QSize ToggleSwitch::sizeHint() const
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    return QSize(qCeil(metrics.switchWidth), qCeil(metrics.switchHeight));
}

void ToggleSwitch::nextCheckState()
{
    const bool on = !isChecked();
    // A second click during a slide restarts it from the far end rather than from where the knob
    // is.
    m_slide->stop();
    m_slide->setStartValue(on ? 0.0 : 1.0);
    m_slide->setEndValue(on ? 1.0 : 0.0);
    m_slide->start();
    setChecked(on);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    // When idle, the check state decides the position, so a finished or never-started animation
    // cannot leave the knob stale.
    const double position = m_slide->state() == QAbstractAnimation::Running
        ? m_slide->currentValue().toDouble()
        : (isChecked() ? 1.0 : 0.0);
    QPainter painter(this);
    RowPainting::paintSwitch(painter, QRectF(rect()), position, isEnabled(), look);
}

void ToggleSwitch::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (isThemeChange(event))
        update();
}

} // namespace veyra
