/*
 * Returns a new scroll area without a parent, which the caller must place. Neither the viewport
 * nor the content fills its background, so whatever lies behind shows through.
 */
#include "widgets/see_through_scroll_area.h"

#include <QScrollArea>

namespace veyra {

QScrollArea *seeThroughScrollArea(const QString &objectName, QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace veyra
