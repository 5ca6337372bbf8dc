#pragma once

#include "theme/readable_color.h"

#include <QColor>

namespace veyra {

// The chat's green-grey accent (mention tints, the reply bar, active composer icons), the same in
// both themes.
inline const QColor kChatAccent(0x6B, 0x8F, 0x7E);

inline QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// A secondary line's ink: the ink at that opacity over the ground, as faint as it may be while it
// still reads there.
inline QColor faintInk(const QColor &ink, int alpha, const QColor &ground)
{
    return readableOn(laidOver(withAlpha(ink, alpha), ground), ground);
}

// The accent as the ground of a card's action pill, deep enough for its white label.
inline QColor actionPillGround()
{
    return readableOn(kChatAccent, Qt::white);
}

} // namespace veyra
