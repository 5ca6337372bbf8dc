/*
 * Draws the letter bubble: a fixed square sized from the contacts metrics, with a rounded fill and
 * the letter centred in bold. setLetter shows the bubble for a non-empty letter and hides it for
 * an empty one, so clearing the letter is how the bubble goes away.
 */
#include "screens/contacts/letter_bubble.h"

#include "screens/contacts/contacts_metrics.h"
#include "widgets/kit_look.h"

#include <QPainter>
#include <QtMath>

namespace veyra {

LetterBubble::LetterBubble(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("letterBubble"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    const ContactsMetrics &m = ContactsMetrics::standard();
    // qCeil rounds the metric side up to whole pixels, so the square is never smaller than the
    // drawn shape.
    setFixedSize(qCeil(m.bubbleSide), qCeil(m.bubbleSide));
    hide();
}

void LetterBubble::setLetter(const QString &letter)
{
    m_letter = letter;
    setVisible(!letter.isEmpty());
    update();
}

void LetterBubble::paintEvent(QPaintEvent *)
{
    const ContactsMetrics &m = ContactsMetrics::standard();
    const KitLook look = KitLook::at(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(m.bubbleFill));
    painter.drawRoundedRect(QRectF(rect()), m.bubbleRadius, m.bubbleRadius);
    VeyTextStyle style = look.theme->textTheme.titleLarge;
    // The letter follows the bubble, not the text scale: it must fit the square.
    style.fontSize = m.bubbleFontSize;
    style.fontWeight = 700;
    painter.setFont(style.font());
    painter.setPen(QColor::fromRgba(m.bubbleText));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, m_letter);
}

} // namespace veyra
