#pragma once

#include <QScrollArea>

#include <optional>

namespace veyra {

// A vertical scroll area that asks for the whole height of its content at a given width, so a
// layout gives it all the room there is and it scrolls only when the room runs out or the
// content is taller than the cap.
class FitScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit FitScrollArea(QWidget *content, QWidget *parent = nullptr);

    // The most it asks for, in logical pixels; none: no cap.
    void setHeightCap(std::optional<int> cap);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // No scroll bar while the content fits at the whole width. A bar shown while the room was
    // short narrows the content, which may then take a line more (a wrapped label) than the room
    // it is given once the room is there, and the bar would stay over a cut content.
    void fitScrollBar();

    std::optional<int> m_cap;
};

} // namespace veyra
