/*
 * Makes the named, themed, plain-text labels that the profile pages build their text lines from.
 */
#include "screens/profile/profile_page_parts.h"

#include <QLabel>

namespace veyra {

QLabel *plainLabel(const QString &objectName, VeyRole role)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(label, role);
    return label;
}

} // namespace veyra
