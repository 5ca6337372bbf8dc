/*
 * Lays a page out as an app bar, any heads, the frame itself as the stretching body, and any feet.
 * The bar's back request closes the page with m_backResult. The frame may also own a scroll area,
 * whose column it swaps while keeping the scroll position.
 */
#include "screens/page/page_frame.h"

#include "widgets/app_bar.h"
#include "widgets/navigator.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace veyra {

PageFrame::PageFrame(QWidget *page, const QString &title)
    : m_page(page)
    , m_bar(new AppBar(title))
    , m_layout(new QVBoxLayout(page))
{
    VeyTheme::setRole(page, VeyRole::Page);
    page->setAttribute(Qt::WA_StyledBackground);
    connect(m_bar, &AppBar::backRequested, this, [this] { closePage(m_page, m_backResult); });
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_bar);
    m_layout->addWidget(this, 1);
}

void PageFrame::addHead(QWidget *head)
{
    // Inserting at the frame's own index places heads between the bar and the body, in the order
    // they are added.
    m_layout->insertWidget(m_layout->indexOf(this), head);
}

void PageFrame::addFoot(QWidget *foot)
{
    m_layout->addWidget(foot);
}

QScrollArea *PageFrame::columnScrollArea(const QString &objectName)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    VeyTheme::setRole(scroll, VeyRole::Page);
    m_scroll = scroll;
    return scroll;
}

void PageFrame::showColumn(QWidget *column)
{
    // The offset is kept so that a new column does not jump to the top. This needs
    // columnScrollArea to have run first, because m_scroll is set only there.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        // Deletion is deferred so the old column can finish any event it is handling.
        old->deleteLater();
    }
    m_scroll->setWidget(column);
    m_scroll->verticalScrollBar()->setValue(scrolled);
    showContent();
}

} // namespace veyra
