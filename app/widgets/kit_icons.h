#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace veyra {

// The kit's line icons, drawn as paths so they take any colour and size.
enum class KitIcon
{
    Search,
    Back,
    Close,
    Chevron,
    Pin,
    BrokenPicture,
    ChatBubble,
    Plus,
    Check,
    MoreHorizontal,
};

void paintKitIcon(QPainter &painter, KitIcon icon, const QRectF &box, const QColor &color);
// An icon for buttons, drawn at the size for the device pixel ratio it is shown at.
QIcon kitIcon(KitIcon icon, const QColor &color);

} // namespace veyra
