/*
 * Wraps and paints plain text at the body-medium line height of the theme in force at the widget.
 * One layOut routine serves heightForWidth, sizeHint and paintEvent, so the lines that are
 * measured and the lines that are painted break alike. setText and font or style changes
 * invalidate the geometry and repaint.
 */
#include "theme/text_label.h"

#include "theme/line_height.h"
#include "theme/theme.h"
#include "utils/text_cut.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace veyra {

VeyTextLabel::VeyTextLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(shownText(text))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void VeyTextLabel::setText(const QString &text)
{
    const QString shown = shownText(text);
    // Setting the same shown text costs no layout pass and no repaint.
    if (shown == m_text)
        return;
    m_text = shown;
    updateGeometry();
    update();
}

double VeyTextLabel::lineHeight() const
{
    return VeyTheme::of(this)->textTheme.bodyMedium.height;
}

double VeyTextLabel::layOut(QTextLayout &layout, double width) const
{
    // QTextLayout breaks lines only at the line separator.
    QString text = m_text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    return VeyLineHeight::layOut(layout, width, lineHeight());
}

int VeyTextLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    QTextLayout layout;
    // The text width is the widget width without the side margins, never below 0; the height is
    // rounded up so the last line is not cut.
    const double height = layOut(layout, std::max(0, width - margins.left() - margins.right()));
    return int(std::ceil(height)) + margins.top() + margins.bottom();
}

QSize VeyTextLabel::sizeHint() const
{
    // As wide as the longest line when nothing wraps.
    QTextLayout layout;
    // Laid out at the largest widget width, so only explicit line breaks split the lines.
    const double height = layOut(layout, QWIDGETSIZE_MAX);
    double width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(width)) + margins.left() + margins.right(),
        int(std::ceil(height)) + margins.top() + margins.bottom());
}

QSize VeyTextLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    // Any width down to the margins is allowed; the height is the one the preferred width needs.
    return QSize(margins.left() + margins.right(), heightForWidth(sizeHint().width()));
}

void VeyTextLabel::paintEvent(QPaintEvent *)
{
    const QRect area = contentsRect();
    QTextLayout layout;
    // The same width that heightForWidth measured, so the lines break where the size was taken.
    layOut(layout, area.width());
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    layout.draw(&painter, area.topLeft());
}

void VeyTextLabel::changeEvent(QEvent *event)
{
    // A new theme may bring a new line height with the same font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // updateGeometry makes layouts ask heightForWidth again.
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace veyra
