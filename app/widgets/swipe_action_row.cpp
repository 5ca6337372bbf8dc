/*
 * Lays a content widget over a row of action buttons pinned to the right edge and slides the
 * content by m_offset. Mouse presses, moves and releases turn into offset changes through
 * setDragOffset. setDragOffset clamps the offset, re-lays the children and signals, and every path
 * that opens or closes the row goes through it. Buttons report their position in m_actions when
 * clicked, and theme changes repaint them.
 */
#include "widgets/swipe_action_row.h"

#include "widgets/kit_look.h"

#include <QEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QtMath>

namespace veyra {

SwipeActionRow::SwipeActionRow(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("swipeActionRow"));
    content->setParent(this);
    // The content fills its background, so it hides the buttons it is raised above until it slides
    // aside.
    content->setAutoFillBackground(true);
    setSizePolicy(content->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

QToolButton *SwipeActionRow::addAction(
    const QString &label, KitIcon icon, const QColor &background, const QString &objectName)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setText(label);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCursor(Qt::PointingHandCursor);
    // The index is captured when the button is added, so it is the button's place in m_actions.
    const int index = int(m_actions.size());
    connect(button, &QToolButton::clicked, this, [this, index] {
        // The row closes before the signal goes out, so handlers see it closed.
        close();
        Q_EMIT actionTriggered(index);
    });
    m_actions.append(Action { button, icon, background });
    paintAction(m_actions.last());
    layoutChildren();
    return button;
}

double SwipeActionRow::openOffset() const
{
    // With no actions this is 0, so any drag clamps to 0 and the row can never open.
    return -VeyKitMetrics::standard().swipeActionWidth * double(m_actions.size());
}

QSize SwipeActionRow::sizeHint() const
{
    return m_content->sizeHint();
}

void SwipeActionRow::setDragOffset(double offset)
{
    offset = qBound(openOffset(), offset, 0.0);
    // An unchanged offset, including a drag pushing past either bound, returns here without a
    // relayout or signal.
    if (offset == m_offset)
        return;
    m_offset = offset;
    layoutChildren();
    Q_EMIT dragOffsetChanged(offset);
}

void SwipeActionRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    // Both points start at the press. Until a drag begins, m_lastPosition stays here, so the first
    // drag move applies the whole distance since the press.
    m_pressPosition = m_lastPosition = event->position();
}

void SwipeActionRow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF position = event->position();
    if (!m_dragging) {
        const QPointF moved = position - m_pressPosition;
        // A slight wobble of a tap is no drag; only a mostly horizontal move is.
        if (qAbs(moved.x()) < VeyKitMetrics::standard().touchSlop
            || qAbs(moved.x()) < qAbs(moved.y()))
            return;
        m_dragging = true;
    }
    // Moving left makes the offset more negative. From 0, a move to x-10 gives -10, while a move
    // to the right clamps back to 0.
    setDragOffset(m_offset + (position.x() - m_lastPosition.x()));
    m_lastPosition = position;
}

void SwipeActionRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        // This is a strict less-than, so with an open offset of -150, a release at -80 opens the
        // row and one at -75 closes it.
        setDragOffset(m_offset < openOffset() / 2 ? openOffset() : 0);
        return;
    }
    if (isOpen())
        close();
    else
        Q_EMIT clicked();
}

void SwipeActionRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void SwipeActionRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event)) {
        for (const Action &action : std::as_const(m_actions))
            paintAction(action);
    }
}

void SwipeActionRow::layoutChildren()
{
    const int actionWidth = qCeil(VeyKitMetrics::standard().swipeActionWidth);
    // Buttons are packed against the right edge. With width 300 and two actions 75 wide, they
    // start at 150 and 225.
    int x = width() - actionWidth * int(m_actions.size());
    for (const Action &action : std::as_const(m_actions)) {
        action.button->setGeometry(x, 0, actionWidth, height());
        x += actionWidth;
    }
    // The content keeps the row's full width and only moves left. Raising it keeps it drawn above
    // the buttons.
    m_content->setGeometry(qRound(m_offset), 0, width(), height());
    m_content->raise();
}

void SwipeActionRow::paintAction(const Action &action)
{
    const KitLook look = KitLook::at(this);
    // White on the action's colour in both themes.
    const QColor ink = VeyTheme::lightPalette().onPrimary;
    const int icon = qCeil(look.metrics.settingsRowIcon);
    action.button->setIcon(kitIcon(action.icon, ink));
    action.button->setIconSize(QSize(icon, icon));
    action.button->setFont(look.font(look.theme->textTheme.labelSmall));
    action.button->setStyleSheet(
        QStringLiteral("QToolButton { background-color: %1; color: %2; border: none; }")
            .arg(action.background.name(QColor::HexArgb), ink.name(QColor::HexArgb)));
}

} // namespace veyra
