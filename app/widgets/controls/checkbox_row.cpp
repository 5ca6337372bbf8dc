/*
 * Builds a clickable settings row: a checkbox beside a title and an optional subtitle, with the
 * two labels stacked in a vertical layout to the right of the box. The labels let mouse events
 * pass through to the row, and the row's release handler toggles the box. The box's toggled signal
 * is forwarded as the row's own. applyLook sets margins, spacing, fonts and the subtitle colour
 * from the current KitLook. It runs once here and again on each theme change, and m_applying stops
 * theme-change events raised while it runs from starting it again.
 */
#include "widgets/controls/checkbox_row.h"

#include "widgets/kit_look.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QtMath>

namespace veyra {

CheckboxRow::CheckboxRow(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_box(new QCheckBox)
    , m_title(new QLabel(title))
    , m_subtitle(new QLabel)
{
    setObjectName(QStringLiteral("checkboxRow"));
    setCursor(Qt::PointingHandCursor);
    m_box->setObjectName(QStringLiteral("checkboxRowBox"));
    m_title->setObjectName(QStringLiteral("checkboxRowTitle"));
    m_subtitle->setObjectName(QStringLiteral("checkboxRowSubtitle"));
    for (QLabel *label : { m_title, m_subtitle }) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        // Transparent to the mouse, so presses and releases on the text reach the row, whose
        // mouseReleaseEvent toggles the box.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Hidden until setSubtitle receives non-empty text, so an empty subtitle takes no height.
    m_subtitle->hide();
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto *row = new QHBoxLayout(this);
    row->addWidget(m_box, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    // Signal-to-signal connection: every change of the box's state, whether from the box, the row
    // or setChecked, is reported as the row's toggled.
    connect(m_box, &QCheckBox::toggled, this, &CheckboxRow::toggled);
    applyLook();
}

void CheckboxRow::setTitle(const QString &title)
{
    m_title->setText(title);
}

void CheckboxRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

bool CheckboxRow::isChecked() const
{
    return m_box->isChecked();
}

void CheckboxRow::setChecked(bool checked)
{
    m_box->setChecked(checked);
}

QSize CheckboxRow::sizeHint() const
{
    const KitLook look = KitLook::at(this);
    QSize size = QWidget::sizeHint();
    // Height is at least the theme's settings row height scaled by KitLook; the width and any
    // taller content come from the layout's own hint.
    size.setHeight(qMax(size.height(), look.scaled(look.metrics.settingsRowHeight)));
    return size;
}

void CheckboxRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts only on a left-button release that lands inside the row, so a press dragged off the row
    // does nothing, and a disabled row ignores it.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->pos()))
        m_box->toggle();
}

void CheckboxRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event) && !m_applying)
        applyLook();
}

void CheckboxRow::applyLook()
{
    // While this is true, changeEvent ignores theme changes.
    m_applying = true;
    const KitLook look = KitLook::at(this);
    const int padding = qCeil(look.metrics.settingsRowPadding);
    // Padding goes only on the left and right, rounded up from a fractional metric; the vertical
    // size comes from sizeHint's minimum.
    static_cast<QHBoxLayout *>(layout())->setContentsMargins(padding, 0, padding, 0);
    layout()->setSpacing(qCeil(look.metrics.listGap));
    m_title->setFont(look.font(look.theme->textTheme.bodyLarge));
    m_subtitle->setFont(look.font(look.theme->textTheme.bodySmall));
    QPalette secondary = m_subtitle->palette();
    secondary.setColor(QPalette::WindowText, look.palette().secondaryText);
    m_subtitle->setPalette(secondary);
    // Makes the parent layout query sizeHint again, because the fonts and the row height metric
    // may have changed.
    updateGeometry();
    m_applying = false;
}

} // namespace veyra
