#pragma once

#include <QProxyStyle>

namespace veyra {

// Draws, from the theme in force at each widget, the controls a style sheet cannot express: the
// check box with its check mark.
class VeyStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
};

} // namespace veyra
