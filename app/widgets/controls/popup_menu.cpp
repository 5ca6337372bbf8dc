/*
 * Builds a QMenu from PopupMenuItem descriptions and shows it without a nested event loop, turning
 * its signals into one awaited answer through a Completion. choose() builds the menu and connects
 * its triggered, aboutToHide and destroyed signals. It then pops the menu up at the given point,
 * mapped to global coordinates, and awaits the result.
 */
#include "widgets/controls/popup_menu.h"

#include "widgets/completion.h"
#include "widgets/kit_look.h"
#include "widgets/side_windows.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace veyra {

QMenu *PopupMenu::build(QWidget *place, const QList<PopupMenuItem> &items)
{
    // A child of the place, so the theme's style sheet reaches it.
    auto *menu = new QMenu(place);
    menu->setObjectName(QStringLiteral("popupMenu"));
    const KitLook look = KitLook::at(place);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PopupMenuItem &item = items[i];
        QAction *action = menu->addAction(item.text);
        // An unnamed item is named by its position: the third becomes menuItem2.
        action->setObjectName(
            item.objectName.isEmpty() ? QStringLiteral("menuItem%1").arg(i) : item.objectName);
        action->setData(item.value);
        action->setEnabled(item.enabled);
        const QColor color = item.danger ? look.palette().error : look.palette().secondaryText;
        // An item without an icon gets no icon, even when it is marked as danger.
        if (item.icon)
            action->setIcon(kitIcon(*item.icon, color));
    }
    return menu;
}

QCoro::Task<std::optional<QVariant>> PopupMenu::choose(
    QWidget *place, QPoint at, QList<PopupMenuItem> items)
{
    // While the side windows are held, no menu opens and the answer is none.
    if (SideWindows::isHeld())
        co_return std::nullopt;
    QMenu *menu = build(place, items);
    Completion<std::optional<QVariant>> done;
    QObject::connect(
        menu, &QMenu::triggered, menu, [done](QAction *action) { done.complete(action->data()); });
    // The choice, when there is one, arrives after the menu hid: the plain close answers later.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [done, menu] {
        done.completeLater(std::nullopt);
        // The menu deletes itself once it is hidden, so each call builds and frees its own menu.
        menu->deleteLater();
    });
    QObject::connect(menu, &QObject::destroyed, [done] { done.completeLater(std::nullopt); });
    menu->popup(place->mapToGlobal(at));
    co_return co_await done;
}

} // namespace veyra
