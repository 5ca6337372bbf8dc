/*
 * Draws the letter rail and handles presses on it. setLetters sizes the widget to its sizeHint,
 * one cell per letter plus a gap on each side, and hides it when there are no letters. paintEvent
 * draws each letter in its cell, the highlighted one in the primary colour. Presses and held moves
 * go through pickAt, which maps the vertical position to an index with railPick and emits picked.
 */
#include "screens/contacts/letter_rail.h"

#include "screens/contacts/contact_rows.h"
#include "screens/contacts/contacts_metrics.h"
#include "widgets/kit_look.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

namespace veyra {

LetterRail::LetterRail(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("letterRail"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

void LetterRail::setLetters(const QStringList &letters)
{
    // An unchanged list returns early, so regrouping the same friends causes no relayout or
    // repaint.
    if (letters == m_letters)
        return;
    m_letters = letters;
    // Without letters the rail takes no space.
    setVisible(!m_letters.isEmpty());
    updateGeometry();
    resize(sizeHint());
    update();
}

void LetterRail::setHighlighted(const QString &letter)
{
    if (letter == m_highlighted)
        return;
    m_highlighted = letter;
    update();
}

QSize LetterRail::sizeHint() const
{
    if (m_letters.isEmpty())
        return QSize(0, 0);
    const ContactsMetrics &m = ContactsMetrics::standard();
    // For example, three letters give a height of three cell heights plus twice the vertical gap.
    // The width is one cell plus twice the horizontal gap, both rounded up.
    return QSize(qCeil(m.railCellWidth + 2 * m.railGapHorizontal),
        qCeil(m_letters.size() * m.railCellHeight + 2 * m.railGapVertical));
}

void LetterRail::paintEvent(QPaintEvent *)
{
    const ContactsMetrics &m = ContactsMetrics::standard();
    const KitLook look = KitLook::at(this);
    QPainter painter(this);
    QFont font = look.font(look.theme->textTheme.labelSmall, 600);
    painter.setFont(font);
    for (qsizetype i = 0; i < m_letters.size(); ++i) {
        const QRectF cell(m.railGapHorizontal, m.railGapVertical + i * m.railCellHeight,
            m.railCellWidth, m.railCellHeight);
        painter.setPen(
            m_letters[i] == m_highlighted ? look.palette().primary : look.palette().muted);
        painter.drawText(cell, Qt::AlignCenter, m_letters[i]);
    }
}

void LetterRail::mousePressEvent(QMouseEvent *event)
{
    // The event is accepted even for other buttons, so it never propagates to the parent widget.
    event->accept();
    if (event->button() == Qt::LeftButton)
        pickAt(event->position().y());
}

void LetterRail::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (event->buttons() & Qt::LeftButton)
        pickAt(event->position().y());
}

void LetterRail::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Colours are read from the look at paint time, so a theme change only needs a repaint.
    if (isThemeChange(event))
        update();
}

void LetterRail::pickAt(double dy)
{
    // With no letters there is nothing to pick. Otherwise railPick gets the letter count and the y
    // offset, and the letter at the index it returns is emitted.
    if (m_letters.isEmpty())
        return;
    Q_EMIT picked(m_letters.at(railPick(int(m_letters.size()), dy)));
}

} // namespace veyra
