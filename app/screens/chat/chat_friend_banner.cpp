/*
 * Paints the not-a-friend strip by hand: a filled ground, an info icon at the left, a muted
 * one-line notice elided to fit, and a chevron at the right. A left-button release inside the
 * strip emits pressed only after setReacts(true); setColors stores both colours and repaints.
 */
#include "screens/chat/chat_friend_banner.h"

#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"

#include <QMouseEvent>
#include <QPainter>

namespace veyra {

ChatFriendBanner::ChatFriendBanner(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chatFriendBanner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ChatFriendBanner::setReacts(bool reacts)
{
    m_reacts = reacts;
    setCursor(reacts ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ChatFriendBanner::setColors(const QColor &ground, const QColor &muted)
{
    m_ground = ground;
    m_muted = muted;
    update();
}

QSize ChatFriendBanner::sizeHint() const
{
    // Only a hint, but with the fixed vertical policy the layout keeps the strip at this 30 px
    // height while the width may stretch.
    return { 200, 30 };
}

void ChatFriendBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_ground);
    const double middle = height() / 2.0;
    paintKitIcon(painter, KitIcon::Info, QRectF(12, middle - 8, 16, 16), m_muted);
    QFont small = KitLook::at(this).font(KitLook::at(this).theme->textTheme.bodySmall);
    painter.setFont(small);
    painter.setPen(m_muted);
    // The text runs from 34 px, just right of the 16 px icon at x 12, to 34 px short of the right
    // edge, which leaves room for the chevron drawn at width minus 28.
    const QRectF text(34, 0, width() - 34 - 34, height());
    painter.drawText(text, int(Qt::AlignLeft | Qt::AlignVCenter),
        painter.fontMetrics().elidedText(
            QStringLiteral("对方还不是你的朋友"), Qt::ElideRight, int(text.width())));
    paintKitIcon(painter, KitIcon::Chevron, QRectF(width() - 28, middle - 8, 16, 16), m_muted);
}

void ChatFriendBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // Testing the release point against rect() means a press dragged off the strip before release
    // emits nothing.
    if (m_reacts && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint()))
        Q_EMIT pressed();
}

} // namespace veyra
