#include "screens/devices/device_widgets.h"

#include "theme/kit_metrics.h"
#include "theme/theme.h"

#include <QHBoxLayout>
#include <QScrollArea>

namespace veyra {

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
