#pragma once

#include "widgets/kit_icons.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace veyra {

// What a cell of the plus panel does.
enum class PlusAction
{
    Image,
    Capture,
    Video,
    File,
    ContactCard,
};

// One cell: its icon, its label and what it does.
struct PlusItem
{
    KitIcon icon;
    QString label;
    PlusAction action;
};

// The panel the composer's plus toggle opens: the ways to send something other than text, as
// painted cells that wrap onto further lines.
class PlusPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 720;
    static constexpr int kSideInset = 10;
    static constexpr int kVerticalInset = 16;
    static constexpr int kCellGap = 8;
    static constexpr int kLineGap = 14;
    static constexpr int kCellHeight = 84;
    static constexpr int kTile = 54;

    explicit PlusPanel(QWidget *parent = nullptr);

    // The cells in their order, labels in the language in force.
    static QList<PlusItem> items();
    // The strip's width capped at the panel's maximum, less the side insets.
    static int innerWidth(int stripWidth);
    static int cellWidth(int innerWidth);

    void setColors(const QColor &field, const QColor &text);
    // Where a cell lies in the panel.
    QRect cellRect(int index) const;
    std::optional<PlusAction> actionAt(const QPoint &point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(veyra::PlusAction action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Cells that fit on one line at this width.
    static int perLine(int innerWidth);

    QList<PlusItem> m_items;
    QColor m_field;
    QColor m_text;
};

} // namespace veyra

Q_DECLARE_METATYPE(veyra::PlusAction)
