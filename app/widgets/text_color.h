#pragma once

#include <QColor>

class QWidget;

namespace veyra {

// Sets the colour the widget's text is drawn in, keeping the rest of its palette.
void setTextColor(QWidget *widget, const QColor &color);

// Sets the colour the widget's background is filled with, keeping the rest of its palette.
void setBackgroundColor(QWidget *widget, const QColor &color);

} // namespace veyra
