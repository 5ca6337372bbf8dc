#pragma once

#include "widgets/kit_icons.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPoint>
#include <QString>
#include <QVariant>

#include <optional>

class QMenu;
class QWidget;

namespace veyra {

struct PopupMenuItem
{
    QVariant value {}; // what choosing the item answers
    QString text {};
    std::optional<KitIcon> icon {};
    bool danger = false; // the icon in the error colour
    bool enabled = true;
    QString objectName {}; // empty: "menuItem" + its index
};

// A themed menu at a point of the window, awaited rather than run in a loop of its own: answers
// the chosen item's value, or none when it closed without a choice (or could not open, while the
// side windows are held).
class PopupMenu
{
public:
    // `place` anchors the menu in the themed tree (its look, and the point's coordinates).
    static QCoro::Task<std::optional<QVariant>> choose(
        QWidget *place, QPoint at, QList<PopupMenuItem> items);
    // The menu that choose() shows, for callers that need it before it opens (tests).
    static QMenu *build(QWidget *place, const QList<PopupMenuItem> &items);
};

} // namespace veyra
