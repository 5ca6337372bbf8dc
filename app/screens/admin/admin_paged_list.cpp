/*
 * Wires an AdminPagedLoader to a painted list inside a PageStates stack. Each changed signal from
 * the loader runs refresh, which picks the first matching view from the loader's flags and
 * rebuilds every row through the RowBuilder. Clicks on item rows and their action parts go out as
 * signals with the item's index; the load-more part asks the loader for the next page instead.
 * Pull-to-refresh, the error view's retry and reloadFailed all load from the first page again.
 */
#include "screens/admin/admin_paged_list.h"

#include "screens/admin/admin_paged_loader.h"
#include "utils/err.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/pull_to_refresh.h"

namespace veyra {

namespace {

// Key of the load-more row, so that a click on that row is not reported as an item click.
const QString kMoreKey = QStringLiteral("\u0001more");

} // namespace

AdminPagedList::AdminPagedList(AdminPagedLoader *loader, RowBuilder rows,
    const QString &emptyMessage, KitIcon emptyIcon, QWidget *parent)
    : PageStates(parent)
    , m_loader(loader)
    , m_rows(std::move(rows))
    , m_model(new ConsoleRowModel(this))
    , m_delegate(new ConsoleRowDelegate(this))
    , m_view(new PaintedListView)
    , m_pull(new PullToRefresh(m_view))
{
    setObjectName(QStringLiteral("adminPagedList"));
    m_view->setObjectName(QStringLiteral("adminList"));
    m_delegate->watch(m_model);
    m_view->setModel(m_model);
    m_view->setDelegate(m_delegate);
    // The pull gets the task of a reset load, from the first page.
    m_pull->setRefresher([loader] { return loader->load(true); });

    addLoading(QStringLiteral("adminLoading"));
    addFailed(adminLoadFailed(),
        [loader] { startDetached(loader->load(true), QStringLiteral("AdminPagedList.retry")); });
    addEmpty(emptyIcon, emptyMessage, QStringLiteral("adminEmptyState"));
    addContent(m_pull);

    // A row's index is its item's index, because the load-more row, when present, comes after
    // every item row.
    connect(m_view, &PaintedListView::rowClicked, this, [this](const QModelIndex &index) {
        if (index.data(KeyedListModel::KeyRole).toString() != kMoreKey)
            Q_EMIT rowClicked(index.row());
    });
    connect(m_view, &PaintedListView::partClicked, this,
        [this](const QModelIndex &index, const RowPart &part) {
            // load(false) returns at once while a page is already loading or when no more pages
            // are expected.
            if (part.id == ConsoleRowDelegate::kMorePart)
                startDetached(m_loader->load(false), QStringLiteral("AdminPagedList.more"));
            else
                Q_EMIT actionClicked(index.row(), part.id);
        });
    connect(m_loader, &AdminPagedLoader::changed, this, &AdminPagedList::refresh);
    refresh();
}

void AdminPagedList::setMoreRowInList(bool inList)
{
    m_moreInList = inList;
    refresh();
}

void AdminPagedList::setBottomUp(bool bottomUp)
{
    m_view->setFlow(bottomUp ? PaintedListView::Flow::BottomUp : PaintedListView::Flow::TopDown);
}

void AdminPagedList::reloadFailed()
{
    if (m_loader->error() && !m_loader->isLoading())
        startDetached(m_loader->load(true), QStringLiteral("AdminPagedList.retry"));
}

void AdminPagedList::refresh()
{
    // A reset load shows the spinner even while items are held; a further page does not set this
    // flag, so the list stays in view.
    if (m_loader->isLoading()) {
        showLoading();
        return;
    }
    if (m_loader->error()) {
        showFailed(*m_loader->error());
        return;
    }
    const QList<Json> &items = m_loader->items();
    // With no items the model is also cleared, so no old rows linger behind the empty view.
    if (items.isEmpty()) {
        m_model->setRows({});
        showEmpty();
        return;
    }
    QList<ConsoleRow> rows;
    rows.reserve(items.size() + 1);
    for (qsizetype i = 0; i < items.size(); ++i)
        rows.append(m_rows(items[i], int(i)));
    const bool moreRow = m_moreInList && m_loader->hasMore();
    // The button row is left out while the next page is loading.
    if (moreRow && !m_loader->isLoadingMore()) {
        ConsoleRow more;
        more.key = kMoreKey;
        more.more = true;
        more.title = QStringLiteral("加载更多");
        rows.append(more);
    }
    m_model->setRows(rows);
    // While the next page loads, the view's own spinner row stands where the button was.
    m_view->setHasMore(moreRow && m_loader->isLoadingMore());
    // Called on each refresh in which no further page is loading, including after one that failed.
    if (!m_loader->isLoadingMore())
        m_view->finishLoading();
    showContent();
}

PageStates::Failed adminLoadFailed()
{
    return { .name = QStringLiteral("adminErrorState"),
        .textName = QStringLiteral("adminErrorText"),
        .retryName = QStringLiteral("adminRetryButton"),
        .retryText = QStringLiteral("重试"),
        .retryRole = VeyRole::OutlinedButton,
        .icon = KitIcon::Error,
        .iconName = QStringLiteral("adminErrorIcon") };
}

} // namespace veyra
