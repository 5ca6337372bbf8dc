/*
 * Draws and drives one sidebar entry. Selection runs a QVariantAnimation from its current value
 * toward 1 or 0, and each value it emits repaints the widget. paintEvent reads that value as the
 * alpha of the highlight, so the fade and the painting share only the animation's current value.
 * Colours come from the palette of the look at the widget and sizes from the main metrics. A
 * left-button release inside the entry emits clicked.
 */
#include "screens/main/sidebar_item.h"

#include "screens/main/main_metrics.h"
#include "theme/readable_color.h"
#include "widgets/kit_look.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

namespace veyra {

SidebarItem::SidebarItem(const QString &label, IconPainter icon, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_icon(std::move(icon))
    , m_highlight(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    m_highlight->setDuration(int(MainMetrics::standard().navHighlight.count()));
    // Both ends are 0, so the entry starts without a highlight and paintEvent skips the fill until
    // the first selection.
    m_highlight->setStartValue(0.0);
    m_highlight->setEndValue(0.0);
    // Every frame of the fade repaints the entry; qOverload picks the update overload that takes
    // no arguments.
    connect(m_highlight, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

SidebarItem::IconPainter SidebarItem::kitPainter(KitIcon icon)
{
    return [icon](QPainter &painter, const QRectF &box, const QColor &color) {
        paintKitIcon(painter, icon, box, color);
    };
}

QColor SidebarItem::selectedGround(const VeyPalette &palette)
{
    QColor fill = palette.primary;
    fill.setAlphaF(0.12f);
    return laidOver(fill, palette.pageBackground);
}

QColor SidebarItem::labelColor(const VeyPalette &palette, bool selected)
{
    return selected ? readableOn(palette.primary, selectedGround(palette)) : palette.secondaryText;
}

void SidebarItem::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The new fade starts where the old one stands. Deselecting at 0.4 runs from 0.4 to 0 over the
    // full duration instead of snapping to 1 first.
    const double current = m_highlight->currentValue().toDouble();
    m_highlight->stop();
    m_highlight->setStartValue(current);
    m_highlight->setEndValue(selected ? 1.0 : 0.0);
    m_highlight->start();
    update();
}

void SidebarItem::setBadge(const std::optional<QString> &badge)
{
    if (badge == m_badge)
        return;
    m_badge = badge;
    update();
}

QSize SidebarItem::sizeHint() const
{
    const KitLook look = KitLook::at(this);
    return QSize(int(MainMetrics::standard().sidebarWidth),
        look.scaled(MainMetrics::standard().navItemHeight));
}

void SidebarItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release still inside the entry counts, so pressing and then dragging off it does not
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void SidebarItem::paintEvent(QPaintEvent *)
{
    const MainMetrics &m = MainMetrics::standard();
    const KitLook look = KitLook::at(this);
    const VeyPalette &palette = look.palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is inset by the sidebar gap at the sides and by 2 pixels above and below, so
    // neighbouring highlights do not touch.
    const QRectF box = QRectF(rect()).adjusted(m.sidebarGap, 2, -m.sidebarGap, -2);
    const double highlight = m_highlight->currentValue().toDouble();
    if (highlight > 0) {
        QColor fill = selectedGround(palette);
        // The animation value replaces the ground's own alpha, so the fill fades from clear up to
        // the ground colour.
        fill.setAlphaF(highlight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, m.navRadius, m.navRadius);
    }
    const QColor color = labelColor(palette, m_selected);
    const QRectF icon(
        box.left() + m.navPadding, box.center().y() - m.navIcon / 2, m.navIcon, m.navIcon);
    m_icon(painter, icon, color);
    VeyTextStyle style = look.theme->textTheme.bodyMedium;
    style.fontSize = m.navLabelSize;
    painter.setFont(look.font(style, m_selected ? 600 : 400));
    painter.setPen(color);
    const QRectF text(icon.right() + m.navPadding * 0.75, box.top(),
        box.right() - icon.right() - m.navPadding, box.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_label);
    if (m_badge) {
        VeyTextStyle badgeStyle = look.theme->textTheme.labelSmall;
        badgeStyle.fontSize = m.navBadgeFontSize;
        const QFont font = look.font(badgeStyle, 700);
        const double height = look.scaled(m.navBadgeHeight);
        // The pill is at least the minimum width, and otherwise as wide as the text plus half its
        // height, rounded up. With a height of 16 and a text 7 wide, ceil(7 + 8) gives 15, so a
        // minimum of 16 would win and the pill would be a round dot.
        const double width = std::max(m.navBadgeMinWidth,
            std::ceil(QFontMetricsF(font).horizontalAdvance(*m_badge) + height / 2));
        // The pill is centred on the icon's top-right corner.
        const QRectF pill(icon.right() - width / 2, icon.top() - height / 2, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(m.unreadRed));
        painter.drawRoundedRect(pill, height / 2, height / 2);
        painter.setFont(font);
        painter.setPen(QColor::fromRgb(m.onAction));
        painter.drawText(pill, Qt::AlignCenter, *m_badge);
    }
}

} // namespace veyra
