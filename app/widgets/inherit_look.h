#pragma once

#include <QFont>
#include <QPalette>
#include <QWidget>

namespace veyra {

// A widget built on its own and then placed into the themed tree keeps the application's
// default palette and font: Qt leaves their resolution to the style sheet there, which does not
// pass on the palette and font the theme set on the root. Called right after the widget is
// placed and before it is first shown, this makes it inherit them like a widget born there,
// so later theme changes reach it too.
inline void inheritLookFromParent(QWidget *widget)
{
    widget->setPalette(QPalette());
    widget->setFont(QFont());
}

} // namespace veyra
