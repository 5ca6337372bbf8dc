#pragma once

#include <QImage>
#include <QWidget>

namespace veyra {

// The scanner's camera area: the latest picture filling it, the square the code goes into, and
// the hint above the bottom edge; without a camera, a line that says so in the picture's place.
class QrScanView : public QWidget
{
    Q_OBJECT

public:
    explicit QrScanView(QWidget *parent = nullptr);

    void setFrame(const QImage &frame);
    void setCameraMissing(bool missing);
    void setHint(const QString &hint);
    QString hint() const { return m_hint; }
    bool isCameraMissing() const { return m_missing; }

    // Logical pixels of the square, of the hint's distance from the bottom edge and of the rescan
    // button's.
    static constexpr int kFrameSide = 250;
    static constexpr int kHintBottom = 100;
    static constexpr int kRescanBottom = 40;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
    QString m_hint;
    bool m_missing = false;
};

} // namespace veyra
