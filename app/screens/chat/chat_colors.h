#pragma once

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

} // namespace veyra
