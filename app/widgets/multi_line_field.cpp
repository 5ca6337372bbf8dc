#include "widgets/multi_line_field.h"

#include <QFontMetricsF>

#include <cmath>

namespace veyra {

int plainFieldHeight(const QPlainTextEdit *field, int lines)
{
    const QMargins frame = field->contentsMargins();
    // A line takes whole pixels; the field keeps its margin above the first line and below the
    // last, and a pixel more clear before it counts a line as shown.
    const double text = lines * std::ceil(QFontMetricsF(field->font()).lineSpacing())
        + 2 * field->document()->documentMargin() + 1;
    return int(std::ceil(text)) + frame.top() + frame.bottom();
}

} // namespace veyra
