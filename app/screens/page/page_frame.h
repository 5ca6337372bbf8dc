#pragma once

#include "theme/theme.h"
#include "widgets/kit_icons.h"

#include <QStackedWidget>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace veyra {

class AppBar;
class EmptyState;

// The frame of a page: an app bar whose back arrow closes the page, over a body that shows one
// state at a time — loading, failed (a text, and a retry where the page can fetch again), empty,
// or the content. A page adds the states it has, once each, and names their parts for its tests.
class PageFrame : public QStackedWidget
{
    Q_OBJECT

public:
    struct Failed
    {
        QString name;
        QString textName;
        VeyRole textRole = VeyRole::Secondary;
        // A failure the page cannot fetch again shows no retry.
        QString retryName {};
        QString retryText {};
        // The retry button's look; none: the plain button's.
        std::optional<VeyRole> retryRole {};
    };

    // Lays `page` out as the bar over this body, in the page's colours.
    PageFrame(QWidget *page, const QString &title = {});

    AppBar *bar() const { return m_bar; }
    // What the page answers when its back arrow closes it.
    void setBackResult(const QVariant &result) { m_backResult = result; }

    void addLoading(const QString &spinnerName);
    void addFailed(const Failed &failed, std::function<void()> retry = {});
    EmptyState *addEmpty(KitIcon icon, const QString &text, const QString &objectName);
    // An empty state of the page's own making, where the kit's icon and text are not all it says.
    void addEmptyView(QWidget *view);
    void addContent(QWidget *content);
    // Strips over and under the body that stay whatever it shows (search fields, a comment field).
    void addHead(QWidget *head);
    void addFoot(QWidget *foot);
    // A scroll area in the page's colours for a column that showColumn replaces; the page adds it,
    // or what wraps it, as the content.
    QScrollArea *columnScrollArea(const QString &objectName);

    void showLoading();
    void showFailed(const QString &text);
    void showEmpty();
    void showContent();
    // Shows `column` in the scrolling content where the old one was scrolled to. The old one goes
    // later, as a control of it may still be handling the event that brought the change.
    void showColumn(QWidget *column);

private:
    QWidget *m_page;
    AppBar *m_bar;
    QVBoxLayout *m_layout;
    QVariant m_backResult;
    QWidget *m_loading = nullptr;
    QWidget *m_failed = nullptr;
    QLabel *m_failedText = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_content = nullptr;
    QScrollArea *m_scroll = nullptr;
};

} // namespace veyra
