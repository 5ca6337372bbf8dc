#include "screens/devices/device_widgets.h"

#include "theme/kit_metrics.h"
#include "theme/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>

namespace veyra {

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Shrinks below its text, down to nothing; the rest is cut.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(
        &painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

TapRow::TapRow(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void TapRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

QScrollArea *columnScroll(QWidget *column, Qt::Alignment alignment, const QString &objectName)
{
    auto *body = new QWidget;
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->addWidget(column, 0, alignment);
    VeyTheme::setRole(body, VeyRole::Page);
    body->setAttribute(Qt::WA_StyledBackground);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    VeyTheme::setRole(scroll, VeyRole::Page);
    return scroll;
}

void setBoxColor(QWidget *box, const QColor &color)
{
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { background-color: %2; border-radius: %3px; }")
                           .arg(box->objectName(), color.name(QColor::HexArgb))
                           .arg(int(VeyKitMetrics::standard().buttonRadius)));
}

} // namespace veyra
