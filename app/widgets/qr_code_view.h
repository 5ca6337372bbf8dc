#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace veyra {

// A QR code of a text on white ground, with the quiet margin scanners need around it, the same
// in both themes: a code on dark ground does not scan. The side is in logical pixels.
class QrCodeView : public QWidget
{
    Q_OBJECT

public:
    QrCodeView(const QString &payload, int side, QWidget *parent = nullptr);

    QString payload() const { return m_payload; }
    // False when the text could not be encoded; nothing but the white ground is drawn then.
    bool isValid() const { return !m_modules.isNull(); }
    // The code drawn at `side` device pixels square.
    QImage render(int side) const;
    QSize sizeHint() const override { return { m_side, m_side }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_payload;
    int m_side;
    QImage m_modules; // one pixel per module, quiet margin included
};

} // namespace veyra
