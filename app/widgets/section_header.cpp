#include "widgets/section_header.h"

#include "widgets/kit_look.h"

#include <QEvent>
#include <QtMath>

namespace veyra {

SectionHeader::SectionHeader(const QString &title, QWidget *parent)
    : QLabel(title, parent)
{
    setObjectName(QStringLiteral("sectionHeader"));
    setTextFormat(Qt::PlainText);
    applyLook();
}

void SectionHeader::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (isThemeChange(event) && !m_applying)
        applyLook();
}

void SectionHeader::applyLook()
{
    m_applying = true;
    const KitLook look = KitLook::at(this);
    setFont(look.font(look.theme->textTheme.labelMedium, 700));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, look.palette().secondaryText);
    setPalette(palette);
    const int side = qCeil(look.metrics.sectionHeaderPadding);
    setContentsMargins(
        side, qCeil(look.metrics.sectionHeaderTop), side, qCeil(look.metrics.sectionHeaderBottom));
    m_applying = false;
}

} // namespace veyra
