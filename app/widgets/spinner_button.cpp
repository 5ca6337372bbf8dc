/*
 * Paints a push button itself in one of three forms, with a hidden child Spinner laid over its
 * centre. setBusy disables the button, shows the spinner and makes paintEvent skip the label. Each
 * paint hands the form's foreground colour to the spinner, so the spinner's colour follows the
 * border or label colour the form would show. The size hints come from the label's font metrics
 * and the kit's padding and height, and a theme change recomputes them.
 */
#include "widgets/spinner_button.h"

#include "theme/readable_color.h"
#include "widgets/kit_look.h"
#include "widgets/spinner.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QtMath>

namespace veyra {

namespace {

QFont labelFont(const KitLook &look, SpinnerButton::Form form)
{
    const VeyTextStyle &style = form == SpinnerButton::Form::Gradient
        ? look.theme->primaryButton.labelStyle
        : look.theme->textTheme.labelLarge;
    // Weight 600 is used for every form, whichever text style is picked.
    return look.font(style, 600);
}

} // namespace

SpinnerButton::SpinnerButton(const QString &text, Form form, QWidget *parent)
    : QPushButton(text, parent)
    , m_form(form)
    , m_spinner(new Spinner(this))
{
    setObjectName(QStringLiteral("spinnerButton"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Drawn by the button itself; the style sheet's button rules must not paint over it.
    setAttribute(Qt::WA_StyledBackground, false);
    setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    // The spinner keeps this small diameter for its whole life, and resizeEvent centres it at its
    // sizeHint.
    m_spinner->setDiameter(VeyKitMetrics::standard().spinnerSmall);
    m_spinner->hide();
}

void SpinnerButton::setBusy(bool busy)
{
    // A repeated call with the same value returns here, so it neither toggles enabled nor
    // repaints.
    if (busy == m_busy)
        return;
    m_busy = busy;
    setEnabled(!busy);
    m_spinner->setVisible(busy);
    update();
}

SpinnerButton::GradientLook SpinnerButton::gradientLook(const VeyThemeData &theme)
{
    const QColor &start = theme.palette.primary;
    const QColor &label = theme.primaryButton.foreground;
    // Green from left to right, the accent brightening towards the end, but no further than its
    // label still reads on: a long label reaches the end.
    return { start, readableOn(start.lighter(125), label), label };
}

QSize SpinnerButton::sizeHint() const
{
    const KitLook look = KitLook::at(this);
    const double textWidth = QFontMetricsF(labelFont(look, m_form)).horizontalAdvance(text());
    // The width is the label's advance plus the padding on both sides. The height is the scaled
    // button height, whatever the text.
    return QSize(
        qCeil(textWidth + 2 * look.metrics.buttonPadding), look.scaled(look.metrics.buttonHeight));
}

QSize SpinnerButton::minimumSizeHint() const
{
    // The button never reports that it can shrink below its label, so a layout cannot clip the
    // text.
    return sizeHint();
}

void SpinnerButton::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    const VeyPalette &palette = look.palette();
    const double radius = look.metrics.buttonRadius;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so a one-pixel antialiased edge falls on pixel centres rather than
    // being split across two pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Busy also counts as active, so a button disabled by setBusy keeps its full colours instead
    // of the faded ones used when disabled.
    const bool active = isEnabled() || m_busy;
    QColor foreground;
    switch (m_form) {
    case Form::Gradient: {
        const GradientLook gradient = gradientLook(*look.theme);
        QLinearGradient fill(box.topLeft(), box.topRight());
        fill.setColorAt(0, gradient.start);
        fill.setColorAt(1, gradient.end);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.setOpacity(active ? 1.0 : 0.45);
        painter.drawRoundedRect(box, radius, radius);
        painter.setOpacity(1.0);
        foreground = gradient.label;
        break;
    }
    case Form::Outlined:
        painter.setPen(QPen(active ? look.theme->outlinedButton.borderColor : palette.muted,
            qMax(1.0, look.theme->outlinedButton.borderWidth)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
        foreground = active ? look.theme->outlinedButton.foreground : palette.muted;
        break;
    case Form::Text:
        foreground = active ? look.theme->textButton.foreground : palette.muted;
        break;
    }
    // The hover tint needs isEnabled, so it never shows while busy. The pressed tint is 0.16 alpha
    // against hover's 0.08.
    if (isDown() || (underMouse() && isEnabled())) {
        QColor overlay = foreground;
        overlay.setAlphaF(isDown() ? 0.16 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(overlay);
        painter.drawRoundedRect(box, radius, radius);
    }
    // This is set before the busy check, so the spinner is coloured even when the label is
    // skipped.
    m_spinner->setColor(foreground);
    if (m_busy)
        return;
    painter.setPen(foreground);
    painter.setFont(labelFont(look, m_form));
    painter.drawText(box, Qt::AlignCenter, text());
}

void SpinnerButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    const QSize side = m_spinner->sizeHint();
    m_spinner->setGeometry(
        QRect(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2), side));
}

void SpinnerButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (isThemeChange(event)) {
        updateGeometry();
        update();
    }
}

} // namespace veyra
