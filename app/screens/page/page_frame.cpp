#include "screens/page/page_frame.h"

#include "widgets/app_bar.h"
#include "widgets/empty_state.h"
#include "widgets/navigator.h"
#include "widgets/spinner.h"

#include <QLabel>
#include <QPushButton>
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

void PageFrame::addLoading(const QString &spinnerName)
{
    m_loading = centredSpinnerPage(spinnerName);
    addWidget(m_loading);
}

void PageFrame::addFailed(const Failed &failed, std::function<void()> retry)
{
    m_failed = new QWidget;
    m_failed->setObjectName(failed.name);
    m_failedText = new QLabel;
    m_failedText->setObjectName(failed.textName);
    m_failedText->setTextFormat(Qt::PlainText);
    m_failedText->setWordWrap(true);
    m_failedText->setAlignment(Qt::AlignCenter);
    VeyTheme::setRole(m_failedText, failed.textRole);
    auto *layout = new QVBoxLayout(m_failed);
    layout->addStretch(1);
    layout->addWidget(m_failedText);
    if (retry) {
        auto *button = new QPushButton(failed.retryText);
        button->setObjectName(failed.retryName);
        if (failed.retryRole)
            VeyTheme::setRole(button, *failed.retryRole);
        connect(button, &QPushButton::clicked, this, std::move(retry));
        layout->addWidget(button, 0, Qt::AlignCenter);
    }
    layout->addStretch(1);
    addWidget(m_failed);
}

EmptyState *PageFrame::addEmpty(KitIcon icon, const QString &text, const QString &objectName)
{
    auto *empty = new EmptyState(icon, text);
    empty->setObjectName(objectName);
    addEmptyView(empty);
    return empty;
}

void PageFrame::addEmptyView(QWidget *view)
{
    m_empty = view;
    addWidget(m_empty);
}

void PageFrame::addContent(QWidget *content)
{
    m_content = content;
    addWidget(m_content);
}

void PageFrame::addHead(QWidget *head)
{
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

void PageFrame::showLoading()
{
    setCurrentWidget(m_loading);
}

void PageFrame::showFailed(const QString &text)
{
    m_failedText->setText(text);
    setCurrentWidget(m_failed);
}

void PageFrame::showEmpty()
{
    setCurrentWidget(m_empty);
}

void PageFrame::showContent()
{
    setCurrentWidget(m_content);
}

void PageFrame::showColumn(QWidget *column)
{
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(column);
    m_scroll->verticalScrollBar()->setValue(scrolled);
    showContent();
}

} // namespace veyra
