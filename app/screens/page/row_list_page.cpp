#include "screens/page/row_list_page.h"

#include "l10n.h"
#include "theme/theme.h"
#include "widgets/app_bar.h"
#include "widgets/empty_state.h"
#include "widgets/list/list_row.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/spinner.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace veyra {

RowListPage::RowListPage(const ScreenContext &context, Recipe recipe)
    : m_context(context)
    , m_recipe(std::move(recipe))
    , m_bar(new AppBar)
    , m_body(new QStackedWidget)
    , m_model(new ListRowModel(this))
    , m_list(new PaintedListView)
    , m_empty(new EmptyState(m_recipe.emptyIcon, m_recipe.emptyText))
{
    setObjectName(m_recipe.name + QStringLiteral("Screen"));
    VeyTheme::setRole(this, VeyRole::Page);
    setAttribute(Qt::WA_StyledBackground);
    connect(m_bar, &AppBar::backRequested, this, [this] { closePage(this, m_recipe.backResult); });

    auto *spinnerPage = centredSpinnerPage(m_recipe.name + QStringLiteral("Spinner"));
    auto *delegate = new ListRowDelegate(m_list);
    delegate->watch(m_model);
    m_list->setObjectName(m_recipe.name + QStringLiteral("List"));
    m_list->setModel(m_model);
    m_list->setDelegate(delegate);
    m_empty->setObjectName(m_recipe.name + QStringLiteral("Empty"));
    m_body->addWidget(spinnerPage);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_body, 1);
    LookFollower::follow(this, {}, [this] { retranslate(); });
}

void RowListPage::showRows(const QList<ListRow> &rows, bool loadEnded)
{
    if (loadEnded)
        m_loading = false;
    m_model->setRows(rows);
    if (m_loading)
        m_body->setCurrentIndex(0);
    else
        m_body->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
}

void RowListPage::retranslate()
{
    m_bar->setTitle(L10n::tr(m_recipe.titleKey));
}

} // namespace veyra
