#pragma once

#include "theme/theme.h"

#include <QString>

class QLabel;

namespace veyra {

// A label that shows its text as plain text, in the given role.
QLabel *plainLabel(const QString &objectName, VeyRole role);

// A label that shows `text` as plain text, in the given role, wrapped to its width; a text longer
// than such a text shows anywhere ends in an ellipsis.
QLabel *wrappedLabel(const QString &text, VeyRole role, const QString &objectName);

// A plain secondary text centred in the room it is given, wrapped: what a list shows instead of
// its rows when it has none to show.
QLabel *centredNote(const QString &objectName);

} // namespace veyra
