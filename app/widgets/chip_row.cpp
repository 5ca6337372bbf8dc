/*
 * Paints pill-shaped chips and lays them out in a wrapping row. A Chip sizes and paints itself
 * from the kit look on each call, either as a tag (tinted, not checkable, no focus) or as a choice
 * (checkable, focusable). A removable chip reserves a close mark at its end and turns presses
 * there into removeRequested. ChipRow creates the chips and puts them in a flow layout. In the
 * choice modes it also adds them to a button group, exclusive for single choice, and reports the
 * selection as chip indexes. Both classes refresh their size and spacing on a theme change event.
 */
#include "widgets/chip_row.h"

#include "widgets/flow_layout.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

namespace veyra {

namespace {

// Tags use the small label style, choice chips the large one.
QFont chipFont(const KitLook &look, bool tag)
{
    return look.font(tag ? look.theme->textTheme.labelSmall : look.theme->textTheme.labelLarge);
}

} // namespace

Chip::Chip(const QString &text, bool tag, QWidget *parent)
    : QAbstractButton(parent)
    , m_tag(tag)
{
    setText(text);
    setCheckable(!tag);
    setFocusPolicy(tag ? Qt::NoFocus : Qt::StrongFocus);
    if (!tag)
        setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The width is the text's advance plus padding on both sides, plus the close size and half a
// padding when removable: text 40, padding 12 and close 16 give 40+24+22=86.
QSize Chip::sizeHint() const
{
    const KitLook look = KitLook::at(this);
    const double padding = m_tag ? look.metrics.tagPadding : look.metrics.chipPadding;
    const double height = m_tag ? look.metrics.tagHeight : look.metrics.chipHeight;
    const double textWidth = QFontMetricsF(chipFont(look, m_tag)).horizontalAdvance(text());
    const double close = m_removable ? look.metrics.chipCloseSize + padding / 2 : 0;
    return QSize(qCeil(textWidth + 2 * padding + close), look.scaled(height));
}

void Chip::setRemovable(bool removable)
{
    m_removable = removable;
    updateGeometry();
    update();
}

// The close rect sits one padding in from the right edge and is centred vertically. It is empty
// when the chip is not removable.
QRect Chip::closeRect() const
{
    if (!m_removable)
        return {};
    const KitLook look = KitLook::at(this);
    const double padding = m_tag ? look.metrics.tagPadding : look.metrics.chipPadding;
    const double side = look.metrics.chipCloseSize;
    return QRectF(width() - padding - side, (height() - side) / 2, side, side).toAlignedRect();
}

void Chip::mousePressEvent(QMouseEvent *event)
{
    // The target is the close rect grown 4 pixels on each side. A press there is accepted and not
    // passed to the base class, so the chip neither arms nor toggles.
    m_pressOnClose = m_removable && closeRect().adjusted(-4, -4, 4, 4).contains(event->pos());
    if (m_pressOnClose) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void Chip::mouseReleaseEvent(QMouseEvent *event)
{
    // Removal is asked for only if the release is still over the grown close area, so dragging
    // away cancels it. This path skips the base class too, so no click or toggle follows.
    if (m_pressOnClose) {
        m_pressOnClose = false;
        event->accept();
        if (closeRect().adjusted(-4, -4, 4, 4).contains(event->pos()))
            Q_EMIT removeRequested();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void Chip::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    const VeyPalette &palette = look.palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget, and a radius of half the
    // height rounds the ends fully.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    QColor fill;
    QColor ink;
    if (m_tag) {
        fill = palette.secondaryAccent;
        fill.setAlphaF(0.16);
        ink = palette.secondaryAccent;
    } else if (isChecked()) {
        fill = palette.primary;
        ink = palette.onPrimary;
    } else {
        fill = look.theme->input.fillColor;
        ink = isEnabled() ? palette.text : palette.muted;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    if (hasFocus() && !m_tag) {
        painter.setPen(QPen(palette.primary, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
    }
    painter.setPen(ink);
    painter.setFont(chipFont(look, m_tag));
    const QRect close = closeRect();
    // The text rect loses the span from the close mark's left edge to the box's right edge, so the
    // text centres in the space before the mark.
    painter.drawText(m_removable ? box.adjusted(0, 0, -(box.right() - close.left()), 0) : box,
        Qt::AlignCenter, text());
    if (m_removable)
        paintKitIcon(painter, KitIcon::Close, close, ink);
}

void Chip::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // A theme change may alter the metrics and fonts that sizeHint and paintEvent read.
    if (isThemeChange(event)) {
        updateGeometry();
        update();
    }
}

ChipRow::ChipRow(Mode mode, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_flow(new FlowLayout(this))
    , m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("chipRow"));
    m_group->setExclusive(mode == Mode::SingleChoice);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets parent layouts ask for the wrapped height at a given width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool checked) {
        // An exclusive switch untoggles one chip and toggles another: report once, after both.
        if (m_mode != Mode::SingleChoice || checked)
            Q_EMIT selectionChanged(checkedIndexes());
    });
    applySpacing();
}

void ChipRow::setChips(const QStringList &texts)
{
    // Tag chips are left out of the group. Each choice chip's group id is its index, matching
    // checkedIndexes.
    qDeleteAll(m_chips);
    m_chips.clear();
    for (const QString &text : texts) {
        auto *chip = new Chip(text, m_mode == Mode::Tags, this);
        chip->setObjectName(QStringLiteral("chip%1").arg(m_chips.size()));
        m_chips.append(chip);
        m_flow->addWidget(chip);
        if (m_mode != Mode::Tags)
            m_group->addButton(chip, int(m_chips.size() - 1));
    }
    updateGeometry();
}

QStringList ChipRow::texts() const
{
    QStringList texts;
    for (const Chip *chip : m_chips)
        texts.append(chip->text());
    return texts;
}

void ChipRow::setChecked(int index, bool checked)
{
    // value() gives null for an index out of range, and tags are not checkable, so both are
    // ignored.
    if (Chip *chip = m_chips.value(index); chip && chip->isCheckable())
        chip->setChecked(checked);
}

QList<int> ChipRow::checkedIndexes() const
{
    QList<int> checked;
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        if (m_chips.at(i)->isChecked())
            checked.append(int(i));
    }
    return checked;
}

int ChipRow::heightForWidth(int width) const
{
    return m_flow->heightForWidth(width);
}

void ChipRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event))
        applySpacing();
}

void ChipRow::applySpacing()
{
    // The spacing comes from the standard metrics, rounded up. The layout is invalidated so the
    // wrapped height is recomputed.
    m_flow->setSpacing(qCeil(VeyKitMetrics::standard().chipSpacing));
    m_flow->invalidate();
    updateGeometry();
}

} // namespace veyra
