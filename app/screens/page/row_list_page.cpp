/*
 * Builds the frame, the row model and its painted list once from a Recipe, and picks the frame's
 * state each time rows arrive. The list is the content, and the object names all follow the
 * recipe's name. m_loading starts true, so the spinner stays until showRows is told that a load
 * ended.
 */
#include "screens/page/row_list_page.h"

#include "l10n.h"
#include "screens/page/page_frame.h"
#include "screens/root/media_image_access.h"
#include "widgets/app_bar.h"
#include "widgets/list/list_row.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/look_follower.h"

namespace veyra {

RowListPage::RowListPage(const ScreenContext &context, Recipe recipe)
    : m_context(context)
    , m_recipe(std::move(recipe))
    , m_frame(new PageFrame(this))
    , m_model(new ListRowModel(this))
    , m_list(new PaintedListView)
{
    setObjectName(m_recipe.name + QStringLiteral("Screen"));
    m_frame->setBackResult(m_recipe.backResult);
    auto *delegate = new ListRowDelegate(*context.media->pictures, m_list);
    delegate->watch(m_model);
    m_list->setObjectName(m_recipe.name + QStringLiteral("List"));
    m_list->setModel(m_model);
    m_list->setDelegate(delegate);
    m_frame->addLoading(m_recipe.name + QStringLiteral("Spinner"));
    m_frame->addEmpty(
        m_recipe.emptyIcon, m_recipe.emptyText, m_recipe.name + QStringLiteral("Empty"));
    m_frame->addContent(m_list);
    // The bar's title is set from titleKey through retranslate, which is handed to LookFollower
    // with this page as the widget it follows.
    LookFollower::follow(this, {}, [this] { retranslate(); });
}

void RowListPage::showRows(const QList<ListRow> &rows, bool loadEnded)
{
    // Only this line clears m_loading and nothing sets it again, so once a load has ended later
    // rows show the list or the empty state, never the spinner.
    if (loadEnded)
        m_loading = false;
    m_model->setRows(rows);
    if (m_loading)
        m_frame->showLoading();
    else if (rows.isEmpty())
        m_frame->showEmpty();
    else
        m_frame->showContent();
}

void RowListPage::retranslate()
{
    m_frame->bar()->setTitle(L10n::tr(m_recipe.titleKey));
}

} // namespace veyra
