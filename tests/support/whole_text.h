#pragma once

#include "support/await.h"
#include "widgets/whole_text_label.h"

#include <QScrollArea>
#include <QScrollBar>

namespace veyra::test {

// Scrolls what holds the label (the nearest scroll area) until the label's end is at the bottom
// of the view, again as the heights of its pieces come in, until the label shows `last` as the end
// of what is in sight.
inline bool showsItsEnd(WholeTextLabel *label, const QString &last)
{
    QScrollArea *area = nullptr;
    for (QWidget *w = label ? label->parentWidget() : nullptr; w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    if (!area || !area->widget())
        return false;
    return waitUntil([&] {
        const int bottom = label->mapTo(area->widget(), QPoint(0, label->height())).y();
        area->verticalScrollBar()->setValue(bottom - area->viewport()->height());
        return label->textInSight().endsWith(last);
    });
}

} // namespace veyra::test
