#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QTimer;

namespace veyra {

// A turning arc in the theme's accent colour, or a colour of the caller's. Turns only while it
// can be seen (shown, its window exposed, no overlay above it), in a few steps per turn: a small
// indicator does not need the display's frame rate, and every step is a repaint on the UI thread,
// of whatever lies above it too.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    explicit Spinner(QWidget *parent = nullptr);

    // Logical pixels; the kit's standard size when not set.
    void setDiameter(double diameter);
    void setColor(std::optional<QColor> color);
    bool isTurning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::optional<double> m_diameter;
    std::optional<QColor> m_color;
    QTimer *m_turn;
    int m_step = 0;
};

// The loading state of a stacked page: a spinner, named for tests, in the middle of `page` (a new
// widget when none is given). Answers the page.
QWidget *centredSpinnerPage(const QString &spinnerName, QWidget *page = nullptr);

} // namespace veyra
