/*
 * Lays out and paints chat history rows read from a ChatHistoryModel: shapeOf measures the row's
 * text and decides where its box sits, layOut turns that shape into the row height the base class
 * caches, and paint draws the same shape again. A row that is neither a message nor a pending item
 * gets empty text. Changing the own user id clears the cached geometry, since it moves bubbles
 * from one side to the other.
 */
#include "screens/chat/chat_row_delegate.h"

#include "screens/chat/chat_history_model.h"
#include "services/media_outbox.h"
#include "widgets/kit_look.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace veyra {

namespace {

const ChatHistoryModel *historyOf(const QModelIndex &index)
{
    // Null when the index belongs to some other model; the callers then give the row empty text
    // and treat it as neither a message nor a system line.
    return qobject_cast<const ChatHistoryModel *>(index.model());
}

} // namespace

ChatRowDelegate::ChatRowDelegate(QObject *parent)
    : RowDelegate(parent)
{ }

void ChatRowDelegate::setOwnUserId(const QString &userId)
{
    if (userId == m_ownUserId)
        return;
    // Only a real change clears the cache, so setting the same id repeatedly costs nothing.
    m_ownUserId = userId;
    clearCache();
}

void ChatRowDelegate::setColors(const ChatSurfaceColors &colors)
{
    m_colors = colors;
}

QString ChatRowDelegate::textOf(const QModelIndex &index) const
{
    const ChatHistoryModel *model = historyOf(index);
    if (!model)
        return {};
    if (const MessageModel *message = model->messageAt(index.row()))
        return message->senderId ? message->displayText() : message->content.value_or(QString());
    if (const auto item = model->pendingAt(index.row()))
        return QStringLiteral("%1%").arg(item->percent());
    return {};
}

ChatRowDelegate::Shape ChatRowDelegate::shapeOf(
    const QModelIndex &index, int width, const QWidget *place) const
{
    const KitLook look = KitLook::at(place);
    const QFontMetrics metrics(look.font(look.theme->textTheme.bodyMedium));
    const ChatHistoryModel *model = historyOf(index);
    const MessageModel *message = model ? model->messageAt(index.row()) : nullptr;
    const int gap = look.scaled(look.metrics.listLineGap * 2);
    const int side = look.scaled(look.metrics.compactGap);

    Shape shape;
    shape.system = message && !message->senderId;
    // Rows that are not messages, such as pending uploads, count as mine and sit on the right.
    shape.mine = !message || (message->senderId && *message->senderId == m_ownUserId);
    // Text may take 72% of the width inside the side margins, less both inner paddings; for width
    // 400 and side 8 that is int(384 × 0.72) − 16 = 260 px, and never less than 1.
    const int widest = std::max(1, int((width - 2 * side) * 0.72) - 2 * side);
    const QRect text = metrics.boundingRect(
        QRect(0, 0, widest, 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere, textOf(index));
    if (shape.system) {
        // A system line spans the whole row between the margins with no inner padding, so its box
        // is its text rectangle.
        shape.text = QRect(side, gap, std::max(1, width - 2 * side), text.height());
        shape.box = shape.text;
        return shape;
    }
    const QSize box(text.width() + 2 * side, text.height() + 2 * gap);
    // Mine sits flush against the right margin, everyone else's against the left.
    const int left = shape.mine ? width - side - box.width() : side;
    shape.box = QRect(QPoint(left, gap), box);
    shape.text = shape.box.adjusted(side, gap, -side, -gap);
    return shape;
}

RowGeometry ChatRowDelegate::layOut(const QModelIndex &index, int width, const QWidget *place) const
{
    const Shape shape = shapeOf(index, width, place);
    const KitLook look = KitLook::at(place);
    // The row ends one gap below the box; QRect::bottom() is top plus height minus one, hence the
    // + 1.
    return RowGeometry { shape.box.bottom() + 1 + look.scaled(look.metrics.listLineGap * 2), {} };
}

void ChatRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const KitLook look = KitLook::at(option.widget);
    const Shape shape = shapeOf(index, option.rect.width(), option.widget);
    painter->save();
    painter->translate(option.rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(look.font(look.theme->textTheme.bodyMedium));
    if (shape.system) {
        painter->setPen(m_colors.textMuted);
        painter->drawText(shape.text, Qt::AlignCenter | Qt::TextWordWrap, textOf(index));
    } else {
        QPainterPath path;
        const double radius = look.scaled(look.metrics.compactGap);
        path.addRoundedRect(QRectF(shape.box), radius, radius);
        painter->fillPath(path, shape.mine ? m_colors.bubbleMine : m_colors.bubbleOther);
        painter->setPen(shape.mine ? m_colors.textOnMine : m_colors.text);
        painter->drawText(
            shape.text, Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::AlignLeft, textOf(index));
    }
    painter->restore();
}

} // namespace veyra
