/*
 * Paints a fixed set of action cells, a tile with an icon and a label beneath, and emits chosen
 * for the cell a left click is released on. The cells sit in a strip centered in the panel and
 * capped at kMaxWidth. The cell width is derived from that strip and wraps onto further lines when
 * fewer fit. Height follows width: heightForWidth computes it and resizeEvent pins the panel to
 * it. Colours come from setColors, with warm defaults until then.
 */
#include "screens/chat/composer/plus_panel.h"

#include "l10n.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace veyra {

namespace {

constexpr int kMinCell = 64;
constexpr int kMaxCell = 96;
constexpr int kTileRadius = 14;
constexpr int kPlusIconSize = 26;
constexpr int kLabelGap = 6;
constexpr int kLabelSize = 12;

} // namespace

PlusPanel::PlusPanel(QWidget *parent)
    : QWidget(parent)
    , m_items(items())
    , m_field(0xF0, 0xED, 0xE6)
    , m_text(0x3D, 0x32, 0x29)
{
    setObjectName(QStringLiteral("plusPanel"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QList<PlusItem> PlusPanel::items()
{
    return {
        { KitIcon::PhotoLibrary, L10n::tr(QStringLiteral("image")), PlusAction::Image },
        { KitIcon::Camera, QStringLiteral("拍摄"), PlusAction::Capture },
        { KitIcon::VideoCamera, L10n::tr(QStringLiteral("video_max")), PlusAction::Video },
        { KitIcon::File, L10n::tr(QStringLiteral("file")), PlusAction::File },
        { KitIcon::Person, QStringLiteral("个人名片"), PlusAction::ContactCard },
    };
}

// An 800 px strip gives min(800, 720) - 20 = 700. A 300 px strip gives 280. Widths below the two
// insets give 0.
int PlusPanel::innerWidth(int stripWidth)
{
    return std::max(0, std::min(stripWidth, kMaxWidth) - 2 * kSideInset);
}

int PlusPanel::cellWidth(int innerWidth)
{
    // Sized as if four cells and 24 px of gaps shared the strip, then clamped: 700 gives 169, held
    // to 96; 280 gives 64.
    return std::clamp((innerWidth - 24) / 4, kMinCell, kMaxCell);
}

// One more gap is added because n cells have only n - 1 gaps between them. At 700: 708 / 104 = 6,
// so all five sit on one line. At 280: 288 / 72 = 4, so the fifth wraps. The floor of 1 keeps the
// division in heightForWidth valid.
int PlusPanel::perLine(int innerWidth)
{
    const int cell = cellWidth(innerWidth);
    return std::max(1, (innerWidth + kCellGap) / (cell + kCellGap));
}

void PlusPanel::setColors(const QColor &field, const QColor &text)
{
    m_field = field;
    m_text = text;
    update();
}

// One line gives 32 + 84 = 116. Two lines give 32 + 168 + 14 = 214.
int PlusPanel::heightForWidth(int width) const
{
    const int lines
        = int((m_items.size() + perLine(innerWidth(width)) - 1) / perLine(innerWidth(width)));
    return 2 * kVerticalInset + lines * kCellHeight + (lines - 1) * kLineGap;
}

QSize PlusPanel::sizeHint() const
{
    // The hint always reports the maximum width, with the height for at least that width: one
    // line, 116.
    const int width = std::max(this->width(), kMaxWidth);
    return { kMaxWidth, heightForWidth(width) };
}

void PlusPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The fixed height, not the hint, keeps the panel at exactly the height its current width
    // needs. It is only set again when it differs, since setting it causes another resize.
    const int wanted = heightForWidth(width());
    if (height() != wanted)
        setFixedHeight(wanted);
}

QRect PlusPanel::cellRect(int index) const
{
    const int inner = innerWidth(width());
    const int cell = cellWidth(inner);
    // Centres the inner strip. A short last line starts at the left of the strip rather than being
    // centred.
    const int left = (width() - inner) / 2;
    const int column = index % perLine(inner);
    const int line = index / perLine(inner);
    return { left + column * (cell + kCellGap), kVerticalInset + line * (kCellHeight + kLineGap),
        cell, kCellHeight };
}

std::optional<PlusAction> PlusPanel::actionAt(const QPoint &point) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (cellRect(i).contains(point))
            return m_items.at(i).action;
    }
    return std::nullopt;
}

void PlusPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = this->font();
    font.setPixelSize(kLabelSize);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (int i = 0; i < m_items.size(); ++i) {
        const PlusItem &item = m_items.at(i);
        const QRect cell = cellRect(i);
        const QRect tile(cell.center().x() - kTile / 2, cell.top(), kTile, kTile);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_field);
        painter.drawRoundedRect(tile, kTileRadius, kTileRadius);
        const QRectF icon(tile.center().x() - kPlusIconSize / 2.0 + 0.5,
            tile.center().y() - kPlusIconSize / 2.0 + 0.5, kPlusIconSize, kPlusIconSize);
        paintKitIcon(painter, item.icon, icon, m_text);
        // QRect's bottom is inclusive, so bottom() + 1 is the first row below the tile. Labels are
        // elided to the cell's width.
        const QRect label(
            cell.left(), tile.bottom() + 1 + kLabelGap, cell.width(), metrics.height());
        painter.setPen(m_text);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
            metrics.elidedText(item.label, Qt::ElideRight, cell.width()));
    }
}

// Only the left button counts, and a release over a gap or past the last cell chooses nothing.
void PlusPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const std::optional<PlusAction> action = actionAt(event->position().toPoint()))
        Q_EMIT chosen(*action);
}

} // namespace veyra
