/*
 * Builds the console's text area, with a hint, Tab moving focus instead of typing a tab, and a
 * fixed height of m_lines lines kept by followLook.
 */
#include "screens/admin/admin_text_area.h"

#include "widgets/look_follower.h"

namespace veyra {

AdminTextArea::AdminTextArea(const QString &hint, int lines, QWidget *parent)
    : VeyPlainTextEdit(parent)
    , m_lines(lines)
{
    setPlaceholderText(hint);
    setTabChangesFocus(true);
    followLook(this, &AdminTextArea::fitHeight);
}

void AdminTextArea::fitHeight()
{
    setFixedHeight(plainFieldHeight(this, m_lines));
}

} // namespace veyra
