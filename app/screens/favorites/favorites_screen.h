#pragma once

#include "screens/favorites/fav_item.h"
#include "screens/screen_context.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class QStackedWidget;

namespace veyra {

class AppBar;
class EmptyState;
struct ListRow;
class ListRowModel;
class PaintedListView;

// The messages the user kept as favorites: the first 50, in the server's order. A long press (or
// the context menu's click) removes one at once.
class FavoritesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit FavoritesScreen(const ScreenContext &context);

    // The one-line title of a kept message.
    static QString _titleFor(const MessageModel &message);
    static ListRow rowOf(const FavItem &item, const QString &key, const Clock &clock);

    bool isLoading() const { return _loading; }
    const QList<FavItem> &items() const { return _items; }
    PaintedListView *listView() const { return m_list; }

private:
    QCoro::Task<> _load();
    QCoro::Task<> _remove(FavItem item);
    void showState();
    void retranslate();

    ScreenContext m_context;
    QList<FavItem> _items;
    bool _loading = true;
    RequestGeneration m_loads;

    AppBar *m_bar;
    QStackedWidget *m_body;
    ListRowModel *m_model;
    PaintedListView *m_list;
    EmptyState *m_empty;
};

} // namespace veyra
