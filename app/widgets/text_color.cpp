/*
 * Changes one or two colour roles in a copy of the widget's palette and sets it back on the
 * widget.
 */
#include "widgets/text_color.h"

#include <QPalette>
#include <QWidget>

namespace veyra {

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    // Both roles are set, so labels, which use WindowText, and editable fields, which use Text,
    // change alike.
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void setBackgroundColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

} // namespace veyra
