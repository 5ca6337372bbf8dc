#pragma once

#include <QColor>
#include <QIcon>

class QAction;
class QLineEdit;

namespace veyra {

// The line icons text fields carry, drawn as paths in any colour.
enum class FieldIcon
{
    Person,
    Lock,
    Eye,
    EyeOff,
};
QIcon fieldIcon(FieldIcon icon, const QColor &color);
// The theme's field-icon colour at the field; on paper, the light theme's.
QColor fieldIconColor(const QLineEdit *field);

// Puts the icon at the start of the field, drawn in the theme's field-icon colour and redrawn on
// each theme change.
QAction *addLeadingIcon(QLineEdit *field, FieldIcon icon);

} // namespace veyra
