/*
 * Shows one content widget at the full width of the area and asks its layout for exactly the
 * content's height at that width, limited by an optional cap. An event filter on the content
 * catches its layout requests, asks the enclosing layout to measure again and rechecks the scroll
 * bar. Each resize also rechecks the bar, so it shows only while the content is taller than the
 * area.
 */
#include "widgets/fit_scroll_area.h"

#include <QEvent>
#include <QLayout>

#include <algorithm>

namespace veyra {

FitScrollArea::FitScrollArea(QWidget *content, QWidget *parent)
    : QScrollArea(parent)
{
    setWidget(content);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // With no horizontal bar the content always takes the viewport's width, the width
    // heightForWidth measures at.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The colour beneath shows through.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The filter is how a change in the content's wanted height reaches eventFilter.
    content->installEventFilter(this);
}

bool FitScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // What the content asks for changed: the layout holding this area must ask again, past the
    // size it keeps for this area.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        fitScrollBar();
    }
    return QScrollArea::eventFilter(watched, event);
}

void FitScrollArea::resizeEvent(QResizeEvent *event)
{
    fitScrollBar();
    QScrollArea::resizeEvent(event);
}

void FitScrollArea::fitScrollBar()
{
    const QWidget *content = widget();
    // The width inside the frame, matching the inner measure heightForWidth adds the frame to.
    const int width = this->width() - 2 * frameWidth();
    const int wanted = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                    : content->sizeHint().height();
    // Example with no frame: content wanting 300 in an area 300 high turns the bar off; at 299
    // high the bar may show.
    setVerticalScrollBarPolicy(
        wanted + 2 * frameWidth() <= height() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void FitScrollArea::setHeightCap(std::optional<int> cap)
{
    m_cap = cap;
    updateGeometry();
}

int FitScrollArea::heightForWidth(int width) const
{
    const QWidget *content = widget();
    const int inner = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                   : content->sizeHint().height();
    const int wanted = inner + 2 * frameWidth();
    // The cap limits the whole height, frame included.
    return m_cap ? std::min(wanted, *m_cap) : wanted;
}

QSize FitScrollArea::sizeHint() const
{
    const int width = widget()->sizeHint().width();
    return { width, heightForWidth(width) };
}

QSize FitScrollArea::minimumSizeHint() const
{
    // A zero minimum lets a layout give the area less than its content, which it then scrolls.
    return { 0, 0 };
}

} // namespace veyra
