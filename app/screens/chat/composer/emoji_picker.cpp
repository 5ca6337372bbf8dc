/*
 * Paints a fixed list of emoji as one grid widget inside a vertical scroll area and emits the
 * picker's onSelected for the cell a left click is released on. The picker owns the scroll area,
 * and the scroll area holds the Grid. The grid takes its width from the scroll area and sets its
 * own height from that width, so only vertical scrolling is ever needed. The picker paints the
 * sheet behind everything: rounded upper corners and a handle, above which the layout's top margin
 * leaves room. cellAt and cellRect hand straight through to the grid.
 */
#include "screens/chat/composer/emoji_picker.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace veyra {

namespace {

constexpr int kHandleWidth = 40;
constexpr int kHandleHeight = 4;
constexpr int kHandleGap = 12;
constexpr int kCornerRadius = 16;
const QColor kHandleColor(0xBD, 0xBD, 0xBD);

} // namespace

// The cells, laid out for the width the scroll area gives them.
class EmojiPicker::Grid : public QWidget
{
public:
    explicit Grid(EmojiPicker *picker)
        : m_picker(picker)
    {
        setObjectName(QStringLiteral("emojiGrid"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
    }

    // Eight cells and seven gaps share the width: at 380 px wide, (380 - 28) / 8 gives 44. The
    // floor of 1 keeps cells positive while the widget is still narrower than its gaps.
    int cellSize() const { return std::max(1, (width() - (kColumns - 1) * kSpacing) / kColumns); }
    // Rounds up, so a partly filled last row still counts. The 48 entries give exactly 6 rows.
    int rows() const { return int((emojis().size() + kColumns - 1) / kColumns); }
    // Uses the same cell formula as cellSize but for a width the layout asks about, before the
    // widget has that width. At 380 px this is 6 * 44 + 5 * 4 = 284, taller than the 240 px scroll
    // area, so it scrolls.
    int heightFor(int width) const
    {
        const int cell = std::max(1, (width - (kColumns - 1) * kSpacing) / kColumns);
        return rows() * cell + (rows() - 1) * kSpacing;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(width); }

    // Row-major placement: index 9 is column 1, row 1, at (cell + 4, cell + 4).
    QRect cellRect(int index) const
    {
        const int cell = cellSize();
        return QRect((index % kColumns) * (cell + kSpacing), (index / kColumns) * (cell + kSpacing),
            cell, cell);
    }

    // A linear scan over every cell; points in the spacing between cells match none.
    std::optional<int> cellAt(const QPoint &point) const
    {
        for (int i = 0; i < emojis().size(); ++i) {
            if (cellRect(i).contains(point))
                return i;
        }
        return std::nullopt;
    }

protected:
    // Pins the height to what the width needs, so the resizable scroll area cannot stretch or
    // squash the grid to the viewport. setFixedHeight causes another resize, and the comparison
    // stops that one from setting it again.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int wanted = heightFor(width());
        if (height() != wanted)
            setFixedHeight(wanted);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = this->font();
        // The emoji fonts first, so symbols the text font also has come in colour too.
        font.setFamilies({ QStringLiteral("Segoe UI Emoji"), QStringLiteral("Noto Color Emoji"),
            font.family() });
        font.setPixelSize(kEmojiSize);
        painter.setFont(font);
        // The cursor is read here rather than taken from an event, since the repaints for moves
        // and leaving come through update().
        const QPoint mouse = mapFromGlobal(QCursor::pos());
        for (int i = 0; i < emojis().size(); ++i) {
            const QRect cell = cellRect(i);
            // underMouse stops a highlight from lingering on the last cell after the pointer has
            // left.
            if (underMouse() && cell.contains(mouse)) {
                QColor hover = palette().color(QPalette::WindowText);
                hover.setAlpha(24);
                painter.setPen(Qt::NoPen);
                painter.setBrush(hover);
                painter.drawRoundedRect(cell, 8, 8);
            }
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(cell, Qt::AlignCenter, emojis().at(i));
        }
    }

    // Moves arrive without a button held only because mouse tracking is on; each one repaints so
    // the hover highlight follows the pointer.
    void mouseMoveEvent(QMouseEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

    // Chooses on release and only with the left button; a release over a gap chooses nothing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (const std::optional<int> cell = cellAt(event->position().toPoint()))
            Q_EMIT m_picker->onSelected(emojis().at(*cell));
    }

private:
    EmojiPicker *m_picker;
};

const QStringList &EmojiPicker::emojis()
{
    // The heart and the warning sign carry the emoji variation selector, so they are drawn as
    // emoji rather than as text symbols wherever they land.
    static const QStringList list
        = QString::fromUtf8("😀 😂 🤣 😍 🥰 😘 😜 😎 "
                            "🤩 🥳 😢 😭 😡 🤬 👍 👎 "
                            "🙏 💪 🔥 \u2764\uFE0F 💔 🎉 ✨ 🌟 "
                            "🍕 🍔 ☕ 🍺 🎵 📱 💻 💰 "
                            "✅ ❌ \u26A0\uFE0F 💯 👋 🤝 🎂 🏆 "
                            "🌹 🌸 🌞 🌈 ⚡ 💡 🎯 🔔")
              .split(QLatin1Char(' '));
    return list;
}

// m_scroll is created without a parent and is reparented into the picker when the layout adds it.
EmojiPicker::EmojiPicker(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea)
    , m_grid(new Grid(this))
{
    setObjectName(QStringLiteral("emojiPicker"));
    m_scroll->setObjectName(QStringLiteral("emojiScroll"));
    m_scroll->setWidget(m_grid);
    // With a resizable widget the scroll area gives the grid the viewport's width, and the grid
    // answers with its fixed height.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(kGridHeight);
    // Leaves the viewport and the grid transparent so the sheet colour painted by the picker shows
    // through.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    // The top margin is 8 + 4 + 12 = 24: the padding, the handle painted at y = kPadding, then the
    // gap below it.
    layout->setContentsMargins(kPadding, kPadding + kHandleHeight + kHandleGap, kPadding, kPadding);
    layout->setSpacing(0);
    layout->addWidget(m_scroll);
}

QWidget *EmojiPicker::grid() const
{
    return m_grid;
}

void EmojiPicker::setBackground(const QColor &background)
{
    m_background = background;
    update();
}

std::optional<int> EmojiPicker::cellAt(const QPoint &point) const
{
    return m_grid->cellAt(point);
}

QRect EmojiPicker::cellRect(int index) const
{
    return m_grid->cellRect(index);
}

void EmojiPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath sheet;
    const QRectF box = rect();
    // Rounded above only: the lower corners meet the window's edge.
    sheet.addRoundedRect(box.adjusted(0, 0, 0, kCornerRadius), kCornerRadius, kCornerRadius);
    painter.setClipRect(box);
    painter.fillPath(sheet, m_background);
    const QRectF handle((width() - kHandleWidth) / 2.0, kPadding, kHandleWidth, kHandleHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kHandleColor);
    painter.drawRoundedRect(handle, 2, 2);
}

} // namespace veyra
