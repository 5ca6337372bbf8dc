#pragma once

#include "widgets/list/row_delegate.h"

#include <QColor>

namespace veyra {

class MediaPictureLoader;

// Paints the conversation list: the pinned section's header, and conversation rows (avatar or
// device emoji with the pin mark, title and time, preview, unread pill or dot), slid left by
// their swipe offset over the two actions behind them. The avatar is the one part of a row that
// reacts on its own, except on device-sync rows. The avatars come from the picture loader it is
// given, which outlives it.
class ConversationDelegate : public RowDelegate
{
    Q_OBJECT

public:
    explicit ConversationDelegate(MediaPictureLoader &pictures, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

    // The action buttons behind a row, left to right, with the row at that width.
    static QRectF markReadButton(const QRect &row);
    static QRectF hideButton(const QRect &row);
    static double openOffset();
    // The red of the unread mark on the row's ground: the pill's as it is, under its white count;
    // a muted chat's dot, which carries no count, at the nearest lightness that stands out there.
    static QColor unreadMarkColor(bool dot, const QColor &ground);

protected:
    RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const override;

private:
    MediaPictureLoader &m_pictures;
};

} // namespace veyra
