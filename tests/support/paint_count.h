#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace veyra::test {

// Counts the paints a widget takes from the moment this is made.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget *painted) { painted->installEventFilter(this); }

    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }

private:
    int m_paints = 0;
};

} // namespace veyra::test
