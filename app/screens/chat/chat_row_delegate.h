#pragma once

#include "chat_appearance/chat_appearance.h"
#include "widgets/list/row_delegate.h"

#include <QString>

namespace veyra {

// Draws the rows of a chat's history: a system notice as a centred muted line, a message as its
// one-line preview text wrapped in a box on the sender's side, a pending picture or video as its
// progress. Geometry is cached per row key and width by the kit's delegate base.
class ChatRowDelegate : public RowDelegate
{
    Q_OBJECT

public:
    explicit ChatRowDelegate(QObject *parent = nullptr);

    // The signed-in user's id, whose messages stand on the right.
    void setOwnUserId(const QString &userId);
    void setColors(const ChatSurfaceColors &colors);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

protected:
    RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const override;

private:
    struct Shape
    {
        QRect box; // in row coordinates
        QRect text;
        bool mine = false;
        bool system = false;
    };
    Shape shapeOf(const QModelIndex &index, int width, const QWidget *place) const;
    QString textOf(const QModelIndex &index) const;

    QString m_ownUserId;
    ChatSurfaceColors m_colors = ChatSurfaceColors::lightSet();
};

} // namespace veyra
