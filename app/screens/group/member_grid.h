#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <utility>

namespace veyra {

// The members of a group as cells that wrap into rows, painted by one widget however many
// members there are: a round badge with the name's letter in the role's colour, the name, and
// the role under it. An add cell may close the grid.
class MemberGrid : public QWidget
{
    Q_OBJECT

public:
    struct Cell
    {
        QString name;
        QString role;
    };

    explicit MemberGrid(QWidget *parent = nullptr);

    void setCells(const QList<Cell> &cells, bool addCell);
    int cellCount() const { return int(m_cells.size()); }
    bool hasAddCell() const { return m_addCell; }
    // Where cell `index` lies; the add cell is the one after the last member.
    QRect cellRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void memberClicked(int index);
    void addClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int columns(int width) const;
    QSize cellSize() const;
    int indexAt(const QPoint &point) const;
    // The cells whose rows meet the area: the first and one past the last, add cell included.
    std::pair<int, int> cellsWithin(const QRect &area) const;

    QList<Cell> m_cells;
    bool m_addCell = false;
};

} // namespace veyra
