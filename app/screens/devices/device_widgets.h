#pragma once

#include <QColor>
#include <QString>

class QScrollArea;
class QWidget;

namespace veyra {

// A scroll area in the page's colours that holds the column, placed in it as `alignment` says.
QScrollArea *columnScroll(QWidget *column, Qt::Alignment alignment, const QString &objectName);

// Paints the box in that colour with rounded corners, leaving its children as they are.
void setBoxColor(QWidget *box, const QColor &color);

} // namespace veyra
