/*
 * Holds a row of Chip widgets inside a frameless scroll area with hidden scroll bars, so the row
 * can be wider than the view. setChips replaces every chip and connects each chip's click and
 * removal request to the scroller's signals by index. In single-choice mode a click checks only
 * the clicked chip, and then chipPressed and selectionChanged are emitted. applySpacing fixes the
 * height to the theme's chip height and sets the gap between chips; it runs again on each theme
 * change.
 */
#include "widgets/controls/chip_scroller.h"

#include "widgets/chip_row.h"
#include "widgets/kit_look.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QtMath>

namespace veyra {

ChipScroller::ChipScroller(Mode mode, QWidget *parent)
    : QScrollArea(parent)
    , m_mode(mode)
    , m_strip(new QWidget)
    , m_row(new QHBoxLayout(m_strip))
{
    setObjectName(QStringLiteral("chipScroller"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    m_strip->setAutoFillBackground(false);
    m_row->setContentsMargins(0, 0, 0, 0);
    // The trailing stretch keeps the chips packed at the left; setChips inserts each chip before
    // it by index.
    m_row->addStretch();
    setWidget(m_strip);
    applySpacing();
}

void ChipScroller::setChips(const QStringList &texts)
{
    // Deleting the old chips also drops their connections, so lambdas holding old indexes can no
    // longer fire.
    qDeleteAll(m_chips);
    m_chips.clear();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto *chip = new Chip(texts[i], false);
        chip->setObjectName(QStringLiteral("chip%1").arg(i));
        chip->setRemovable(m_removable);
        // Captured by value: the lambdas of chip 2 always report 2, which stays correct until the
        // next setChips.
        const int index = int(i);
        connect(chip, &Chip::clicked, this, [this, index] {
            // A choice chip stays selected when pressed again; a multiple-choice one toggled.
            if (m_mode == Mode::SingleChoice) {
                // Unchecks every other chip and checks the pressed one, even when it was already
                // checked.
                for (qsizetype j = 0; j < m_chips.size(); ++j)
                    m_chips[j]->setChecked(j == index);
            }
            Q_EMIT chipPressed(index);
            Q_EMIT selectionChanged(checkedIndexes());
        });
        connect(
            chip, &Chip::removeRequested, this, [this, index] { Q_EMIT removeRequested(index); });
        m_row->insertWidget(index, chip);
        m_chips.append(chip);
    }
    updateGeometry();
}

void ChipScroller::setRemovable(bool removable)
{
    m_removable = removable;
    for (Chip *chip : std::as_const(m_chips))
        chip->setRemovable(removable);
}

void ChipScroller::setChecked(int index, bool checked)
{
    // QList::value returns null for an out-of-range index, so such an index is ignored.
    Chip *chip = m_chips.value(index);
    if (!chip)
        return;
    // Unchecking in single-choice mode touches only that chip, which can leave no chip checked.
    if (m_mode == Mode::SingleChoice && checked) {
        for (Chip *other : std::as_const(m_chips))
            other->setChecked(false);
    }
    chip->setChecked(checked);
}

QList<int> ChipScroller::checkedIndexes() const
{
    QList<int> checked;
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        if (m_chips[i]->isChecked())
            checked.append(int(i));
    }
    return checked;
}

QSize ChipScroller::sizeHint() const
{
    const KitLook look = KitLook::at(this);
    // The width comes from the scroll area and the height from the theme's chip height, which
    // matches the fixed height set in applySpacing.
    return QSize(QScrollArea::sizeHint().width(), look.scaled(look.metrics.chipHeight));
}

void ChipScroller::changeEvent(QEvent *event)
{
    QScrollArea::changeEvent(event);
    if (isThemeChange(event))
        applySpacing();
}

void ChipScroller::applySpacing()
{
    const KitLook look = KitLook::at(this);
    m_row->setSpacing(qCeil(look.metrics.chipSpacing));
    setFixedHeight(look.scaled(look.metrics.chipHeight));
}

} // namespace veyra
