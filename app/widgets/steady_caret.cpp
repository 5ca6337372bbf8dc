#include "widgets/steady_caret.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace veyra {

void keepCaretsSteady()
{
    // Below two milliseconds Qt's fields start no blink timer and keep their caret shown.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

} // namespace veyra
