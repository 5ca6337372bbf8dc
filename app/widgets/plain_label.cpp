/*
 * Builds labels that show plain text in a theme role. plainLabel sets the shared parts.
 * wrappedLabel adds wrapping and passes its text through shownText; centredNote adds wrapping and
 * centring.
 */
#include "widgets/plain_label.h"

#include "utils/text_cut.h"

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

QLabel *wrappedLabel(const QString &text, VeyRole role, const QString &objectName)
{
    QLabel *label = plainLabel(objectName, role);
    label->setText(shownText(text));
    label->setWordWrap(true);
    return label;
}

QLabel *centredNote(const QString &objectName)
{
    QLabel *label = plainLabel(objectName, VeyRole::Secondary);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace veyra
