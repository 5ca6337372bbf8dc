#pragma once

#include "screens/screen_context.h"
#include "widgets/kit_icons.h"
#include "widgets/still_shown.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace veyra {

struct ListRow;
class ListRowModel;
class PageFrame;
class PaintedListView;

// A page that lists what the server answered as painted rows: an app bar whose back arrow closes
// the page, and a body that shows a spinner until the first load ends, then the rows or, with
// none, an empty state. The page that derives from it brings the loader, the row of an item and
// the actions on a row.
class RowListPage : public QWidget
{
    Q_OBJECT

public:
    // What tells the pages apart. Object names follow `name`: "<name>Screen", "<name>List",
    // "<name>Empty" and "<name>Spinner".
    struct Recipe
    {
        QString name;
        QString titleKey;
        KitIcon emptyIcon = KitIcon::ChatBubble;
        QString emptyText;
        // What the page answers when its back arrow closes it.
        QVariant backResult;
    };

    bool isLoading() const { return m_loading; }
    PaintedListView *listView() const { return m_list; }

protected:
    RowListPage(const ScreenContext &context, Recipe recipe);

    // Shows the rows, or the empty state for none; a load that ended leaves the spinner.
    void showRows(const QList<ListRow> &rows, bool loadEnded);
    ListRowModel &rowModel() const { return *m_model; }

    ScreenContext m_context;
    // Only the newest load lands.
    RequestGeneration m_loads;

private:
    void retranslate();

    Recipe m_recipe;
    bool m_loading = true;
    PageFrame *m_frame;
    ListRowModel *m_model;
    PaintedListView *m_list;
};

} // namespace veyra
