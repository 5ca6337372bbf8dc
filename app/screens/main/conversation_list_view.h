#pragma once

#include "widgets/list/painted_list_view.h"

#include <QPointF>
#include <QString>

namespace veyra {

class Clock;
class LongPress;

// The painted conversation list with what its rows do beyond a click: a horizontal drag slides a
// row's content left over its two actions, within [−150, 0]; on release the row opens fully when
// dragged below −75 and closes otherwise, however fast the drag was. While a row is open a tap on
// an uncovered action closes the row and reports the action; any other tap on it only closes
// it. A long press, or a right click, asks for the row's action sheet. Offsets are kept by row
// key, so an open row stays open when the list reorders.
class ConversationListView : public PaintedListView
{
    Q_OBJECT

public:
    enum class SwipeAction
    {
        MarkRead,
        Hide,
    };

    explicit ConversationListView(Clock *clock, QWidget *parent = nullptr);

    // One drag update of the row, and its end.
    void dragRow(const QString &key, double deltaX);
    void endDrag(const QString &key);

Q_SIGNALS:
    void swipeActionTriggered(
        const QModelIndex &index, veyra::ConversationListView::SwipeAction action);
    void longPressed(const QModelIndex &index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool isConversation(const QModelIndex &index) const;

    LongPress *m_longPress;
    QString m_pressedKey;
    QPointF m_pressPosition;
    QPointF m_lastPosition;
    bool m_dragging = false;
};

} // namespace veyra
