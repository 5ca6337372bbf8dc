#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QWidget>

namespace veyra::test {

// Counts the paints a widget takes from the moment this is made, and where each was.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget *painted) { painted->installEventFilter(this); }

    int paints() const { return int(m_rects.size()); }
    const QList<QRect> &rects() const { return m_rects; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_rects << static_cast<QPaintEvent *>(event)->rect();
        return false;
    }

private:
    QList<QRect> m_rects;
};

} // namespace veyra::test
