/*
 * Lays out one row left to right: the icon label, a stretching column of title and subtitle, an
 * optional switch, any widgets the caller adds, then the chevron label. A left press is taken, and
 * the row acts on the release if it falls within the row: a switch row clicks its switch, and
 * other rows emit clicked(). applyLook() runs through followLook(), on enable changes and on icon
 * changes, and sets fonts, colours, margins and pixmaps. paintEvent() only adds a faint hover wash
 * on clickable rows.
 */
#include "widgets/settings_row.h"

#include "widgets/kit_look.h"
#include "widgets/look_follower.h"
#include "widgets/toggle_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace veyra {

SettingsRow::SettingsRow(const QString &title, Trailing trailing, QWidget *parent)
    : QWidget(parent)
    , m_trailing(trailing)
    , m_layout(new QHBoxLayout(this))
    , m_iconLabel(new QLabel)
    , m_title(new QLabel(title))
    , m_subtitle(new QLabel)
    , m_chevron(new QLabel)
{
    setObjectName(QStringLiteral("settingsRow"));
    // WA_Hover makes the row repaint when the mouse enters or leaves, so the hover wash follows
    // it.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_title->setObjectName(QStringLiteral("settingsRowTitle"));
    m_subtitle->setObjectName(QStringLiteral("settingsRowSubtitle"));
    // Word wrap lets a long title or subtitle take more lines; sizeHint() then grows to fit them.
    for (QLabel *label : { m_title, m_subtitle }) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    // The title keeps its line beside a long value: the value is the one cut with an ellipsis.
    m_title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_subtitle->hide();
    m_iconLabel->hide();

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(qCeil(VeyKitMetrics::standard().settingsRowTextSpacing));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_layout->addWidget(m_iconLabel);
    // Stretch factor 1 gives the text column all spare width, pushing the trailing widgets to the
    // right end.
    m_layout->addLayout(texts, 1);
    if (trailing == Trailing::Switch) {
        m_switch = new ToggleSwitch;
        m_layout->addWidget(m_switch);
        // The switch's toggled signal is forwarded whether the switch itself or the row was
        // clicked.
        connect(m_switch, &ToggleSwitch::toggled, this, &SettingsRow::toggled);
    }
    // The chevron is always added, even when hidden, because setTrailingWidget() inserts in front
    // of it.
    m_layout->addWidget(m_chevron);
    m_chevron->setVisible(trailing == Trailing::Chevron);
    // Rows with no trailing part keep the arrow cursor and get no hover wash in paintEvent().
    if (trailing != Trailing::None)
        setCursor(Qt::PointingHandCursor);
    followLook(this, &SettingsRow::applyLook);
}

void SettingsRow::setTitle(const QString &title)
{
    m_title->setText(title);
}

void SettingsRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    // A shown or hidden subtitle changes the row's height.
    updateGeometry();
}

QString SettingsRow::subtitle() const
{
    return m_subtitle->text();
}

void SettingsRow::setIcon(std::optional<KitIcon> icon)
{
    m_icon = icon;
    m_iconLabel->setVisible(icon.has_value());
    // Restyling gives the icon label its pixmap at the current size and colour.
    applyLook();
}

void SettingsRow::setTrailingWidget(QWidget *widget)
{
    // The widget goes after the switch and before the chevron; several calls keep their order, and
    // the layout reparents each widget to the row.
    m_layout->insertWidget(m_layout->indexOf(m_chevron), widget);
}

void SettingsRow::setChecked(bool on)
{
    if (m_switch)
        m_switch->setChecked(on);
}

bool SettingsRow::isChecked() const
{
    // Rows without a switch answer false.
    return m_switch && m_switch->isChecked();
}

QSize SettingsRow::sizeHint() const
{
    const KitLook look = KitLook::at(this);
    const QSize content = QWidget::sizeHint();
    // The row is at least the themed height, and taller when wrapped text needs more room.
    return QSize(
        content.width(), qMax(look.scaled(look.metrics.settingsRowHeight), content.height()));
}

void SettingsRow::mousePressEvent(QMouseEvent *event)
{
    // Taken, so that the release comes here too.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void SettingsRow::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // A release outside the row cancels the click, as it does on a button.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (m_switch)
        m_switch->click();
    else
        Q_EMIT clicked();
}

void SettingsRow::paintEvent(QPaintEvent *)
{
    // Only an enabled, clickable row under the mouse gets the wash; the row paints nothing else.
    if (!underMouse() || m_trailing == Trailing::None || !isEnabled())
        return;
    const KitLook look = KitLook::at(this);
    QColor hover = look.palette().text;
    // The wash is the text colour at 4% opacity, so it darkens a light theme and lightens a dark
    // one.
    hover.setAlphaF(0.04);
    QPainter painter(this);
    painter.fillRect(rect(), hover);
}

void SettingsRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        applyLook();
}

void SettingsRow::applyLook()
{
    const KitLook look = KitLook::at(this);
    const VeyPalette &palette = look.palette();
    const int padding = qCeil(look.metrics.settingsRowPadding);
    // For example, padding 16 gives 16 at the sides, 8 above and below, and a spacing of 12.
    m_layout->setContentsMargins(padding, padding / 2, padding, padding / 2);
    m_layout->setSpacing(padding * 3 / 4);
    const bool enabled = isEnabled();
    auto paint = [](QLabel *label, const QColor &color) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, color);
        label->setPalette(p);
    };
    m_title->setFont(look.font(look.theme->textTheme.bodyLarge));
    paint(m_title, enabled ? palette.text : palette.muted);
    m_subtitle->setFont(look.font(look.theme->textTheme.bodySmall));
    paint(m_subtitle, enabled ? palette.secondaryText : palette.muted);
    const int icon = qCeil(look.metrics.settingsRowIcon);
    const qreal ratio = devicePixelRatioF();
    // The icon pixmap is only set when an icon is set; after the icon is cleared, the label is
    // hidden but keeps its old pixmap.
    if (m_icon)
        m_iconLabel->setPixmap(kitIcon(*m_icon, palette.primary).pixmap(QSize(icon, icon), ratio));
    m_chevron->setPixmap(
        kitIcon(KitIcon::Chevron, palette.muted).pixmap(QSize(icon * 3 / 4, icon * 3 / 4), ratio));
    updateGeometry();
}

} // namespace veyra
