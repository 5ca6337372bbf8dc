#pragma once

#include <QImage>
#include <QWidget>

namespace veyra {

// The application's logo ("assets/images/logo_new.png"), fitted inside a square of the given
// side in logical pixels, sharp at any device pixel ratio.
class AppLogo : public QWidget
{
    Q_OBJECT

public:
    explicit AppLogo(int side, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side;
    // The logo at the size it was last drawn, in device pixels.
    QImage m_picture;
    QSize m_pictureBox;
};

} // namespace veyra
