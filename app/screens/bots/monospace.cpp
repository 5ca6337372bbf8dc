/*
 * Switches a widget to the system fixed-pitch family and reapplies it on each look change.
 */
#include "screens/bots/monospace.h"

#include "widgets/look_follower.h"

#include <QFontDatabase>
#include <QPointer>
#include <QWidget>

namespace veyra {

void useMonospace(QWidget *widget)
{
    // The callback can outlive the widget, so it checks the pointer first.
    QPointer<QWidget> place(widget);
    LookFollower::follow(widget, [place] {
        if (!place)
            return;
        QFont font = place->font();
        const QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        // Leaves an already-matching font alone, avoiding a needless setFont.
        if (font.family() == family && font.styleHint() == QFont::Monospace)
            return;
        font.setFamilies({ family });
        font.setStyleHint(QFont::Monospace);
        place->setFont(font);
    });
}

} // namespace veyra
