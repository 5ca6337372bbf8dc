#pragma once

#include "screens/favorites/fav_item.h"
#include "screens/page/row_list_page.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace veyra {

class Clock;
struct ListRow;

// The messages the user kept as favorites: the first 50, in the server's order. A long press (or
// the context menu's click) removes one at once.
class FavoritesScreen : public RowListPage
{
    Q_OBJECT

public:
    explicit FavoritesScreen(const ScreenContext &context);

    static ListRow rowOf(const FavItem &item, const QString &key, const Clock &clock);

    const QList<FavItem> &items() const { return _items; }

private:
    QCoro::Task<> _load();
    QCoro::Task<> _remove(FavItem item);
    void showState(bool loadEnded = false);

    QList<FavItem> _items;
};

} // namespace veyra
