/*
 * Shows a single line of plain text: setText flattens breaks before storing, and paint time cuts
 * the text with an ellipsis at the right to the width it has.
 */
#include "widgets/elided_label.h"

#include "utils/text_cut.h"

#include <QPainter>
#include <QStyle>

namespace veyra {

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Shrinks below its text, down to nothing; the rest is cut.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString &text)
{
    QLabel::setText(withBreaksAsBlanks(oneLine(text)));
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    // Cut on each paint against the current contents width, so a resize changes what shows without
    // changing the stored text.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(
        &painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

} // namespace veyra
