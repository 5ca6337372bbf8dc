#pragma once

#include "theme/theme_data.h"

#include <QGraphicsEffect>
#include <QPixmap>

namespace veyra {

// A blurred shadow under a box with rounded corners, drawn from a small pre-blurred picture
// stretched along the box's edges. The widget itself is then drawn as it is, only where it was
// exposed: a tall card costs what its visible part costs, where a blur of the widget's own picture
// would render and blur all of it at every repaint.
class VeySoftShadowEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    VeySoftShadowEffect(const VeyShadow &shadow, double cornerRadius, QObject *parent = nullptr);

    const VeyShadow &shadow() const { return m_shadow; }
    double cornerRadius() const { return m_cornerRadius; }

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    // How far the blur reaches beyond the box.
    double reach() const;
    // The shadow of a box of the corner radius with the blur around it, its corners as wide as
    // reach() plus the radius, at the given device pixel ratio.
    const QPixmap &tile(qreal pixelRatio) const;

    VeyShadow m_shadow;
    double m_cornerRadius;
    mutable QPixmap m_tile;
};

} // namespace veyra
