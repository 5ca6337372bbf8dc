#pragma once

#include <QLabel>

#include <functional>

class QScrollArea;

namespace veyra {

// One line of plain text, cut with an ellipsis where it does not fit.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A row that runs its action on a click anywhere the controls inside it do not take.
class TapRow : public QWidget
{
    Q_OBJECT

public:
    explicit TapRow(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};

// A scroll area in the page's colours that holds the column, placed in it as `alignment` says.
QScrollArea *columnScroll(QWidget *column, Qt::Alignment alignment, const QString &objectName);

// Paints the box in that colour with rounded corners, leaving its children as they are.
void setBoxColor(QWidget *box, const QColor &color);

} // namespace veyra
