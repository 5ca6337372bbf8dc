#pragma once

#include "screens/page/page_states.h"

#include <QString>
#include <QVariant>

class QScrollArea;
class QVBoxLayout;

namespace veyra {

class AppBar;

// The frame of a page: an app bar whose back arrow closes the page, over a body that shows one
// state at a time (PageStates), with strips over and under the body where the page has them.
class PageFrame : public PageStates
{
    Q_OBJECT

public:
    // Lays `page` out as the bar over this body, in the page's colours.
    PageFrame(QWidget *page, const QString &title = {});

    AppBar *bar() const { return m_bar; }
    // What the page answers when its back arrow closes it.
    void setBackResult(const QVariant &result) { m_backResult = result; }

    // Strips over and under the body that stay whatever it shows (search fields, a comment field).
    void addHead(QWidget *head);
    void addFoot(QWidget *foot);
    // A scroll area in the page's colours for a column that showColumn replaces; the page adds it,
    // or what wraps it, as the content.
    QScrollArea *columnScrollArea(const QString &objectName);

    // Shows `column` in the scrolling content where the old one was scrolled to. The old one goes
    // later, as a control of it may still be handling the event that brought the change.
    void showColumn(QWidget *column);

private:
    QWidget *m_page;
    AppBar *m_bar;
    QVBoxLayout *m_layout;
    QVariant m_backResult;
    QScrollArea *m_scroll = nullptr;
};

} // namespace veyra
