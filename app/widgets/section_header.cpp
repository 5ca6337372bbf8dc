/*
 * A plain-text label whose bold font, secondary text colour and margins all come from the current
 * look. applyLook() is handed to followLook() and sets all three again each time it runs.
 */
#include "widgets/section_header.h"

#include "widgets/kit_look.h"
#include "widgets/look_follower.h"

#include <QEvent>
#include <QtMath>

namespace veyra {

SectionHeader::SectionHeader(const QString &title, QWidget *parent)
    : QLabel(title, parent)
{
    setObjectName(QStringLiteral("sectionHeader"));
    // Plain text means a title is never taken as rich-text markup.
    setTextFormat(Qt::PlainText);
    followLook(this, &SectionHeader::applyLook);
}

void SectionHeader::applyLook()
{
    const KitLook look = KitLook::at(this);
    setFont(look.font(look.theme->textTheme.labelMedium, 700));
    QPalette palette = this->palette();
    // WindowText is the role QLabel draws its text in.
    palette.setColor(QPalette::WindowText, look.palette().secondaryText);
    setPalette(palette);
    const int side = qCeil(look.metrics.sectionHeaderPadding);
    setContentsMargins(
        side, qCeil(look.metrics.sectionHeaderTop), side, qCeil(look.metrics.sectionHeaderBottom));
}

} // namespace veyra
