#include "widgets/count_badge.h"

#include "widgets/kit_look.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace veyra {

namespace {

QFont badgeFont(const KitLook &look)
{
    VeyTextStyle style = look.theme->textTheme.labelSmall;
    style.fontSize = look.metrics.badgeFontSize;
    return look.font(style, 700);
}

} // namespace

CountBadge::CountBadge(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("countBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

std::optional<QString> CountBadge::badgeText(int count, Form form)
{
    if (count < 1 || form == Form::Dot)
        return std::nullopt;
    if (form == Form::Capped && count > 99)
        return QStringLiteral("99+");
    return QString::number(count);
}

void CountBadge::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    refresh();
}

void CountBadge::setForm(Form form)
{
    if (form == m_form)
        return;
    m_form = form;
    refresh();
}

QSize CountBadge::sizeHint() const
{
    const KitLook look = KitLook::at(this);
    if (m_form == Form::Dot)
        return QSize(qCeil(look.metrics.badgeDot), qCeil(look.metrics.badgeDot));
    const int height = look.scaled(look.metrics.badgeHeight);
    const double textWidth
        = QFontMetricsF(badgeFont(look)).horizontalAdvance(text().value_or(QString()));
    return QSize(qMax(height, qCeil(textWidth + 2 * look.metrics.badgePadding)), height);
}

void CountBadge::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.palette().error);
    const QRectF box = rect();
    const double radius = box.height() / 2;
    painter.drawRoundedRect(box, radius, radius);
    if (const std::optional<QString> label = text()) {
        // White on red in both themes.
        painter.setPen(VeyTheme::lightPalette().onPrimary);
        painter.setFont(badgeFont(look));
        painter.drawText(box, Qt::AlignCenter, *label);
    }
}

void CountBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        refresh();
    else if (isThemeChange(event)) {
        updateGeometry();
        resize(sizeHint());
        update();
    }
}

void CountBadge::refresh()
{
    // A badge without a parent is never shown here: that would open it as a window.
    if (m_count < 1)
        hide();
    else if (parentWidget())
        show();
    updateGeometry();
    resize(sizeHint());
    update();
}

} // namespace veyra
