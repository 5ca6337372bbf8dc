#include "screens/admin/admin_text_area.h"

#include "theme/line_height.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"

#include <QTextDocument>
#include <QtMath>

namespace veyra {

AdminTextArea::AdminTextArea(const QString &hint, int lines, QWidget *parent)
    : VeyTextEdit(parent)
    , m_lines(lines)
{
    setAcceptRichText(false);
    setPlaceholderText(hint);
    setTabChangesFocus(true);
    VeyLineHeight::follow(this);
    followLook(this, &AdminTextArea::fitHeight);
}

void AdminTextArea::fitHeight()
{
    const KitLook look = KitLook::at(this);
    const double line = VeyLineHeight::lineSpacing(font(), look.theme->textTheme.bodyMedium.height);
    const double margins = 2 * (document()->documentMargin() + frameWidth());
    setFixedHeight(qCeil(m_lines * line + margins));
}

} // namespace veyra
