/*
 * Turns mouse input on the conversation list into swipes, action taps and long presses. A press on
 * a conversation row records its key and position. A move past the touch slop that is more
 * horizontal than vertical becomes a drag, fed to dragRow one x delta at a time, and its release
 * is settled by endDrag. A plain tap on an open row closes it and may emit swipeActionTriggered.
 * Offsets and the press highlight live in the shared view state, keyed by row key.
 */
#include "screens/main/conversation_list_view.h"

#include "screens/main/conversation_delegate.h"
#include "screens/main/conversation_rows.h"
#include "theme/kit_metrics.h"
#include "widgets/list/keyed_list_model.h"
#include "widgets/list/keyed_view_state.h"
#include "widgets/long_press.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace veyra {

ConversationListView::ConversationListView(Clock *clock, QWidget *parent)
    : PaintedListView(parent)
    , m_longPress(new LongPress(viewport(), clock))
{
    setObjectName(QStringLiteral("conversationList"));
    // Clearing the key here keeps a later move or release of the same press from acting as a drag
    // or an action tap.
    connect(m_longPress, &LongPress::triggered, this, [this](const QPoint &position) {
        // A long press ends whatever drag the press had started.
        m_dragging = false;
        m_pressedKey.clear();
        const QModelIndex index = indexAt(position);
        if (isConversation(index))
            Q_EMIT longPressed(index);
    });
}

bool ConversationListView::isConversation(const QModelIndex &index) const
{
    // Invalid indexes and the pinned header are excluded, so only conversation rows can be swiped,
    // tapped for actions or long-pressed.
    return index.isValid()
        && index.data(KeyedListModel::RowRole).value<ConversationRow>().kind
        == ConversationRow::Kind::Conversation;
}

void ConversationListView::dragRow(const QString &key, double deltaX)
{
    // Clamped to [openOffset, 0]. With the bound at −150, an offset of −140 moved by −20 stops at
    // −150, and a rightward move never goes past 0.
    const double offset = std::clamp(
        viewState()->swipeOffset(key) + deltaX, ConversationDelegate::openOffset(), 0.0);
    viewState()->setSwipeOffset(key, offset);
}

void ConversationListView::endDrag(const QString &key)
{
    const double open = ConversationDelegate::openOffset();
    // Snaps on the halfway point. With open at −150, a release at −80 opens fully and one at −70
    // closes.
    viewState()->setSwipeOffset(key, viewState()->swipeOffset(key) < open / 2 ? open : 0.0);
}

void ConversationListView::mousePressEvent(QMouseEvent *event)
{
    m_dragging = false;
    m_pressedKey.clear();
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (isConversation(index))
            m_pressedKey = index.data(KeyedListModel::KeyRole).toString();
        m_pressPosition = m_lastPosition = event->position();
    }
    PaintedListView::mousePressEvent(event);
}

void ConversationListView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedKey.isEmpty() || !(event->buttons() & Qt::LeftButton))
        return PaintedListView::mouseMoveEvent(event);
    const QPointF moved = event->position() - m_pressPosition;
    if (!m_dragging) {
        // Until the drag starts, moves of a press on a conversation are swallowed rather than
        // passed to the base view.
        if (std::abs(moved.x()) < VeyKitMetrics::standard().touchSlop
            || std::abs(moved.x()) < std::abs(moved.y()))
            return;
        m_dragging = true;
        viewState()->setPressed(QString());
        // Measuring from the press position makes the first delta include the slop already
        // travelled.
        m_lastPosition = m_pressPosition;
    }
    dragRow(m_pressedKey, event->position().x() - m_lastPosition.x());
    m_lastPosition = event->position();
}

void ConversationListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return PaintedListView::mouseReleaseEvent(event);
    const QString key = std::exchange(m_pressedKey, QString());
    // A drag's release only settles the offset, and no click reaches the base view.
    if (std::exchange(m_dragging, false)) {
        endDrag(key);
        return;
    }
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    const double offset = key.isEmpty()
        ? 0.0
        : viewState()->swipeOffset(index.data(KeyedListModel::KeyRole).toString());
    // Only a tap on the same conversation row, which is already open, is handled here. Every other
    // release goes to the base view.
    if (!isConversation(index) || index.data(KeyedListModel::KeyRole).toString() != key
        || offset == 0.0)
        return PaintedListView::mouseReleaseEvent(event);
    viewState()->setPressed(QString());
    viewState()->setSwipeOffset(key, 0.0);
    // Only the part of a button the content has moved away from shows, and only that takes taps.
    const QRect row = visualRect(index);
    // The content's shifted right edge is row.right() + 1 + offset. For example, a 400-wide row at
    // x 0 opened to −150 takes action taps only from x 250 on.
    if (point.x() < row.right() + 1 + offset)
        return;
    if (ConversationDelegate::markReadButton(row).contains(point))
        Q_EMIT swipeActionTriggered(index, SwipeAction::MarkRead);
    else if (ConversationDelegate::hideButton(row).contains(point))
        Q_EMIT swipeActionTriggered(index, SwipeAction::Hide);
}

} // namespace veyra
