#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace veyra {

// A QR code of a text, dark modules filling `side` logical pixels square, inside a white quiet
// margin of `margin` pixels with corners rounded by that margin. White in both themes: a code
// on dark ground does not scan. With no margin of its own the code needs a white frame around
// it that gives one.
class QrCodeView : public QWidget
{
    Q_OBJECT

public:
    QrCodeView(const QString &payload, int side, int margin, QWidget *parent = nullptr);

    QString payload() const { return m_payload; }
    // False when the text could not be encoded; nothing but the white ground is drawn then.
    bool isValid() const { return !m_modules.isNull(); }
    int side() const { return m_side; }
    int margin() const { return m_margin; }
    // The view drawn at `scale` device pixels per logical pixel, margin included.
    QImage render(qreal scale = 1) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_payload;
    int m_side;
    int m_margin;
    QImage m_modules; // one pixel per module, without a quiet zone
};

} // namespace veyra
