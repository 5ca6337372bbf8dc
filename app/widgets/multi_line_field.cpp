#include "widgets/multi_line_field.h"

#include <QFontMetricsF>

#include <cmath>

namespace veyra {

int plainFieldHeight(const QPlainTextEdit *field, int lines)
{
    const QMargins frame = field->contentsMargins();
    // Lines stand a line spacing apart, fractions of a pixel and all; the field keeps its margin
    // above the first line and below the last, and a pixel more clear before it counts a line as
    // shown.
    const double text
        = lines * QFontMetricsF(field->font()).lineSpacing() + 2 * kPlainFieldMargin + 1;
    return int(std::ceil(text)) + frame.top() + frame.bottom();
}

} // namespace veyra
