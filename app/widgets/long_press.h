#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace veyra {

class Clock;
class ClockTimer;

// Reports a long press on a widget: the left button held still for the hold time, or at once a
// right click, which stands for it with a mouse. The release that ends a long press is not
// passed on, so it does not also count as a click.
class LongPress : public QObject
{
    Q_OBJECT

public:
    explicit LongPress(QWidget *target, Clock *clock = nullptr);
    ~LongPress() override;

Q_SIGNALS:
    // At the press position, in the target's coordinates.
    void triggered(const QPoint &position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cancel();

    QPointer<QWidget> m_target;
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_hold;
    QPoint m_pressPosition;
    bool m_fired = false;
};

} // namespace veyra
