#pragma once

#include "widgets/kit_icons.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

class QToolButton;

namespace veyra {

// A list row whose content slides left under a horizontal drag and uncovers action buttons
// behind its right edge. The offset stays within [−(actions × width), 0]; on release the row
// snaps open when dragged past half of that, else closed (with two actions of 75: open below
// −75, and a release at exactly −75 closes). A tap while open only closes the row; a tap while
// closed is the row's click.
class SwipeActionRow : public QWidget
{
    Q_OBJECT

public:
    explicit SwipeActionRow(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // A button behind the content: a white icon above a small white label on `background`.
    QToolButton *addAction(
        const QString &label, KitIcon icon, const QColor &background, const QString &objectName);

    double dragOffset() const { return m_offset; }
    // The offset when fully open: the width of all actions, negative.
    double openOffset() const;
    void close() { setDragOffset(0); }
    bool isOpen() const { return m_offset != 0; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();
    void actionTriggered(int index);
    void dragOffsetChanged(double offset);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Action
    {
        QToolButton *button;
        KitIcon icon;
        QColor background;
    };

    void setDragOffset(double offset);
    void layoutChildren();
    void paintAction(const Action &action);

    QWidget *m_content;
    QList<Action> m_actions;
    double m_offset = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_lastPosition;
    QPointF m_pressPosition;
};

} // namespace veyra
