#pragma once

#include "screens/admin/console_row.h"
#include "screens/page/page_states.h"
#include "utils/json.h"
#include "widgets/kit_icons.h"
#include "widgets/reloadable_page.h"

#include <functional>

namespace veyra {

class AdminPagedLoader;
class PaintedListView;
class PullToRefresh;

// The body of a console browser over a paged loader, first match: a spinner while a first page
// loads, the error view, the empty view, else the painted list, which a pull from the top
// reloads. Where the list ends in more pages, a "加载更多" row closes it, a spinner while the next
// page loads.
class AdminPagedList : public PageStates, public ReloadablePage
{
    Q_OBJECT

public:
    // The row of an item; the index is its place in the loader's items.
    using RowBuilder = std::function<ConsoleRow(const Json &item, int index)>;

    AdminPagedList(AdminPagedLoader *loader, RowBuilder rows, const QString &emptyMessage,
        KitIcon emptyIcon, QWidget *parent = nullptr);

    // Whether the "加载更多" row ends the list (a history shows its own control above it).
    void setMoreRowInList(bool inList);
    // Histories keep the newest rows at the bottom in view.
    void setBottomUp(bool bottomUp);

    // Builds the rows again, for a page whose rows show more than the loader's items.
    void refresh();
    // A first page that failed is asked for again, as the error view's retry does.
    void reloadFailed() override;

    PaintedListView *view() const { return m_view; }
    ConsoleRowModel *model() const { return m_model; }

Q_SIGNALS:
    void rowClicked(int itemIndex);
    void actionClicked(int itemIndex, const QString &actionId);

private:
    AdminPagedLoader *m_loader;
    RowBuilder m_rows;
    bool m_moreInList = true;
    ConsoleRowModel *m_model;
    ConsoleRowDelegate *m_delegate;
    PaintedListView *m_view;
    PullToRefresh *m_pull;
};

// The console's view of a load that failed: the reason and a retry.
PageStates::Failed adminLoadFailed();

} // namespace veyra
