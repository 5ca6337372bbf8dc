/*
 * Lists the user's favorites on a RowListPage. The constructor shows the empty state and then
 * starts _load detached. _load fetches the list, decodes each object entry into a FavItem,
 * replaces _items and calls showState, which turns the items into ListRows with unique keys. A
 * long press on a row starts _remove, which goes through serverStep and reloads on success. _items
 * changes only after a whole answer has decoded without error.
 */
#include "screens/favorites/favorites_screen.h"

#include "l10n.h"
#include "screens/favorites/favorites_rules.h"
#include "screens/page/server_step.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "services/api_service.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/olvane_time.h"
#include "widgets/kit_icons.h"
#include "widgets/list/list_row.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/long_press.h"
#include "widgets/notice_host.h"

#include <QSet>

namespace veyra {

namespace {

const QString kFavoritesScreenPlace = QStringLiteral("FavoritesScreen");

// Any other content type, including an empty one, gets the chat bubble.
KitIcon iconFor(const QString &contentType)
{
    if (contentType == QLatin1String("image"))
        return KitIcon::Picture;
    if (contentType == QLatin1String("video"))
        return KitIcon::VideoCamera;
    if (contentType == QLatin1String("audio"))
        return KitIcon::Microphone;
    if (contentType == QLatin1String("file"))
        return KitIcon::File;
    return KitIcon::ChatBubble;
}

} // namespace

FavoritesScreen::FavoritesScreen(const ScreenContext &context)
    : RowListPage(context,
        Recipe { .name = QStringLiteral("favorites"),
            .titleKey = QStringLiteral("favorite"),
            .emptyIcon = KitIcon::Star,
            .emptyText = QStringLiteral("暂无收藏"),
            .backResult = {} })
{
    PaintedListView *list = listView();
    auto *press = new LongPress(list->viewport(), context.program->clock);
    connect(press, &LongPress::triggered, this, [this, list](const QPoint &position) {
        const QModelIndex index = list->indexAt(position);
        // The press may land outside any row, or on a row past the current items.
        if (!index.isValid() || index.row() >= _items.size())
            return;
        // The item is copied into _remove's parameter, so a reload that replaces _items does not
        // affect it.
        startDetached(
            _remove(_items.at(index.row())), kFavoritesScreenPlace + QStringLiteral("._remove"));
    });
    // Draws the empty state before the first answer arrives, with loadEnded still false.
    showState();
    startDetached(_load(), kFavoritesScreenPlace + QStringLiteral("._load"));
}

ListRow FavoritesScreen::rowOf(const FavItem &item, const QString &key, const Clock &clock)
{
    ListRow row;
    row.key = key;
    row.leading = ListRow::Leading::Icon;
    row.icon = iconFor(item.message.contentType);
    row.title = favoriteTitle(item.message);
    row.subtitle = olvaneTimeLabel(item.favoritedAt, clock);
    return row;
}

void FavoritesScreen::showState(bool loadEnded)
{
    QList<ListRow> rows;
    QSet<QString> keys;
    // Falls back to the system clock when the program supplies none.
    const Clock &clock = m_context.program->clock ? *m_context.program->clock : Clock::system();
    for (qsizetype i = 0; i < _items.size(); ++i) {
        // Rows are keyed by the kept message; a repeat keeps its own row.
        QString key = _items[i].message.id;
        if (keys.contains(key))
            key += QLatin1Char('#') + QString::number(i);
        keys.insert(key);
        rows.append(rowOf(_items[i], key, clock));
    }
    showRows(rows, loadEnded);
}

QCoro::Task<> FavoritesScreen::_load()
{
    // The context is copied before the first await. After resuming, members are touched only once
    // shown confirms the screen still exists.
    const ScreenContext context = m_context;
    const StillShown shown(this, m_loads);
    try {
        QCoro::Task<ApiResponse> asking = context.server->api->listFavorites();
        const ApiResponse answer = co_await std::move(asking);
        if (!shown)
            co_return;
        // A failed answer, or one without data, leaves _items as they were and shows no notice.
        if (answer.isSuccess() && answer.data) {
            if (!answer.data->is_array())
                throw DecodeError(QStringLiteral("favorites"), QStringLiteral("a list"));
            QList<FavItem> items;
            for (const Json &entry : *answer.data) {
                // Non-object entries are skipped. A malformed object makes FavItem::fromJson
                // throw, which discards the whole answer.
                if (entry.is_object())
                    items.append(FavItem::fromJson(entry));
            }
            // Assigned only after every entry has decoded, so a partial list is never shown.
            _items = items;
        }
    } catch (const std::exception &error) {
        if (!shown)
            co_return;
        // The list stays as it was; a broken answer is told rather than shown as no favorites.
        reportError(kFavoritesScreenPlace + QStringLiteral("._load"), error);
        // A DecodeError shows the generic load-failed text; any other exception shows the network
        // error text.
        const bool unreadable = dynamic_cast<const DecodeError *>(&error) != nullptr;
        showPageNotice(this,
            unreadable ? L10n::tr(QStringLiteral("load_failed")) : networkErrorText(error), true);
    }
    // Reached both on success and after a caught error, marking the load as ended.
    showState(true);
}

QCoro::Task<> FavoritesScreen::_remove(FavItem item)
{
    QCoro::Task<std::optional<ApiResponse>> removing
        = serverStep(this, m_context.server->api->removeFavorite(item.message.id),
            { .place = kFavoritesScreenPlace + QStringLiteral("._remove"),
                .failure = L10n::tr(QStringLiteral("failed")),
                .success = L10n::tr(QStringLiteral("favorite_removed")),
                .errorLook = true });
    // Only a successful step returns a value; serverStep itself shows the success or failure
    // notice.
    if (co_await std::move(removing))
        co_await _load();
}

} // namespace veyra
