/*
 * Stacks rows in a vertical layout with no spacing, putting a divider frame before each row but
 * the first. The top and bottom margins are set to half the themed corner radius, and they are
 * recomputed when the style or the parent changes.
 */
#include "widgets/section_card.h"

#include "widgets/kit_look.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QtMath>

namespace veyra {

SectionCard::SectionCard(QWidget *parent)
    : QFrame(parent)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("sectionCard"));
    VeyTheme::setRole(this, VeyRole::SectionCard);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    applyLook();
}

void SectionCard::addRow(QWidget *row)
{
    // m_rows counts rows only, not dividers, so rowCount() matches the rows the caller added.
    if (m_rows > 0) {
        auto *divider = new QFrame;
        divider->setObjectName(QStringLiteral("sectionDivider"));
        VeyTheme::setRole(divider, VeyRole::Divider);
        m_layout->addWidget(divider);
    }
    m_layout->addWidget(row);
    ++m_rows;
}

void SectionCard::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // The radius is read for this widget as it sits now, so a new style or a new parent can change
    // it.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        applyLook();
}

void SectionCard::applyLook()
{
    // Rows must stay inside the rounded corners.
    const int radius = qCeil(VeyTheme::sectionCard(this).radius / 2);
    m_layout->setContentsMargins(0, radius, 0, radius);
}

} // namespace veyra
