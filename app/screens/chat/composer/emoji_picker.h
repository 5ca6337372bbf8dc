#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

class QScrollArea;

namespace veyra {

// The fixed grid of emoji under the composer: a handle, then eight square cells a row in an
// area of fixed height that scrolls. Painted, one widget for all cells.
class EmojiPicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kColumns = 8;
    static constexpr int kGridHeight = 240;
    static constexpr int kSpacing = 4;
    static constexpr int kPadding = 8;
    static constexpr int kEmojiSize = 24;

    explicit EmojiPicker(QWidget *parent = nullptr);

    // In grid order, row by row; each entry exactly as handed to onSelected.
    static const QStringList &emojis();

    void setBackground(const QColor &background);
    // The grid's cell at a point of the grid widget; none between cells.
    std::optional<int> cellAt(const QPoint &point) const;
    // Where a cell lies in the grid widget.
    QRect cellRect(int index) const;
    QWidget *grid() const;

Q_SIGNALS:
    void onSelected(const QString &emoji);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Grid;

    QColor m_background { Qt::white };
    QScrollArea *m_scroll;
    Grid *m_grid;
};

} // namespace veyra
