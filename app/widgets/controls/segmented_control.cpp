/*
 * Draws a rounded, outlined track holding a gapless row of Segment buttons, with the current
 * segment filled as a pill. setLabels rebuilds the segments and makes the first one current. A
 * click on a segment emits segmentPressed with its index but does not change the current segment;
 * only setCurrentIndex does, by setting each segment's current flag. Each segment measures its own
 * label from the theme, and the control's size hint adds them up. A theme change makes every
 * segment and the control recompute their geometry and repaint.
 */
#include "widgets/controls/segmented_control.h"

#include "widgets/kit_look.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace veyra {

class SegmentedControl::Segment final : public QAbstractButton
{
public:
    Segment(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    // Set only by setCurrentIndex; when true, paintEvent fills the pill and draws the label in the
    // on-primary colour.
    bool current = false;

    QSize sizeHint() const override
    {
        const KitLook look = KitLook::at(this);
        // Measured at weight 600, the weight used for painting, so the label fits.
        const double text = QFontMetricsF(look.font(look.theme->textTheme.labelLarge, 600))
                                .horizontalAdvance(this->text());
        // Example: a label 60 pixels wide with a padding of 12 gives a width of 84.
        return QSize(
            qCeil(text + 2 * look.metrics.segmentPadding), look.scaled(look.metrics.segmentHeight));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KitLook look = KitLook::at(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (current) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(look.palette().primary);
            // A radius of half the height makes the ends fully round, and the one-pixel inset
            // keeps the pill inside the track's outline.
            const double radius = height() / 2.0;
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
        }
        painter.setFont(look.font(look.theme->textTheme.labelLarge, 600));
        painter.setPen(current ? look.palette().onPrimary : look.palette().text);
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            painter.setPen(QPen(look.palette().primary, 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 4, 4);
        }
    }
};

SegmentedControl::SegmentedControl(const QStringList &labels, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("segmentedControl"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setLabels(labels);
}

void SegmentedControl::setLabels(const QStringList &labels)
{
    // Deleting the old segments also removes them from the layout and drops their click
    // connections.
    qDeleteAll(m_segments);
    m_segments.clear();
    for (qsizetype i = 0; i < labels.size(); ++i) {
        auto *segment = new Segment(labels[i], this);
        segment->setObjectName(QStringLiteral("segment%1").arg(i));
        connect(
            segment, &QAbstractButton::clicked, this, [this, i] { Q_EMIT segmentPressed(int(i)); });
        layout()->addWidget(segment);
        m_segments.append(segment);
    }
    // Reset first so that setCurrentIndex starts from no current segment.
    m_current = -1;
    setCurrentIndex(labels.isEmpty() ? -1 : 0);
    updateGeometry();
}

void SegmentedControl::setCurrentIndex(int index)
{
    // An out-of-range index, negative ones included, leaves no segment current instead of keeping
    // the old one.
    m_current = index >= 0 && index < count() ? index : -1;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        static_cast<Segment *>(m_segments[i])->current = i == m_current;
        m_segments[i]->update();
    }
}

QSize SegmentedControl::sizeHint() const
{
    QSize size(0, 0);
    // The width is the sum of the segment widths, because spacing and margins are zero; the height
    // is the tallest segment's height.
    for (const QAbstractButton *segment : m_segments) {
        const QSize each = segment->sizeHint();
        size = QSize(size.width() + each.width(), qMax(size.height(), each.height()));
    }
    return size;
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(look.palette().line, 1));
    painter.setBrush(look.palette().inputFill);
    const double radius = height() / 2.0;
    // The half-pixel inset keeps the one-pixel outline inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void SegmentedControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event)) {
        for (QAbstractButton *segment : std::as_const(m_segments))
            segment->updateGeometry();
        updateGeometry();
        update();
    }
}

} // namespace veyra
