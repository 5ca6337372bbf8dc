/*
 * Lays out member cells of one fixed size that wrap into rows and paints them all in this widget,
 * with no child widget per member. Every position comes from cellSize() and columns(width()), so
 * heightForWidth, cellRect, indexAt and cellsWithin all agree on the same grid. A release of the
 * left button is turned by indexAt into memberClicked or addClicked, and paintEvent draws only the
 * cells cellsWithin finds in the repaint area.
 */
#include "screens/group/member_grid.h"

#include "l10n.h"
#include "screens/group/group_metrics.h"
#include "screens/group/group_roles.h"
#include "utils/text_cut.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/row_painting.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace veyra {

MemberGrid::MemberGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("memberGrid"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MemberGrid::setCells(const QList<Cell> &cells, bool addCell)
{
    m_cells = cells;
    // Each name is drawn on one line under its avatar.
    for (Cell &cell : m_cells)
        cell.name = oneLine(cell.name);
    m_addCell = addCell;
    // The row count, and so the height the layout asks for, changes with the number of cells.
    updateGeometry();
    update();
}

QSize MemberGrid::cellSize() const
{
    const KitLook look = KitLook::at(this);
    const GroupMetrics &g = GroupMetrics::standard();
    const double name = QFontMetricsF(look.font(look.theme->textTheme.bodySmall)).height();
    const double role = QFontMetricsF(look.font(look.theme->textTheme.labelSmall)).height();
    // Only the width goes through look.scaled; the badge and gap enter the height as they stand,
    // plus one line each of the name and role fonts.
    return QSize(look.scaled(g.cellWidth), int(std::ceil(g.cellBadge + g.cellGap + name + role)));
}

int MemberGrid::columns(int width) const
{
    const int spacing = int(GroupMetrics::standard().gridSpacing);
    // Each column takes a cell plus spacing except the last, hence width + spacing: with a 72
    // cell, spacing 8 and width 232, 240 / 80 gives 3 columns. A narrower width still gives 1.
    return std::max(1, (width + spacing) / (cellSize().width() + spacing));
}

QRect MemberGrid::cellRect(int index) const
{
    const QSize cell = cellSize();
    const int spacing = int(GroupMetrics::standard().gridSpacing);
    const int perRow = columns(width());
    // Row-major: with 3 per row, index 4 is column 1, row 1, at x 80 when cells are 72 wide with
    // spacing 8.
    return QRect((index % perRow) * (cell.width() + spacing),
        (index / perRow) * (cell.height() + spacing), cell.width(), cell.height());
}

int MemberGrid::heightForWidth(int width) const
{
    const int count = int(m_cells.size()) + (m_addCell ? 1 : 0);
    if (count == 0)
        return 0;
    // Rounded up: 7 cells in 3 columns make 3 rows, and the height is 3 cell heights plus 2
    // spacings, none below the last row.
    const int rows = (count + columns(width) - 1) / columns(width);
    const int spacing = int(GroupMetrics::standard().gridSpacing);
    return rows * cellSize().height() + (rows - 1) * spacing;
}

QSize MemberGrid::sizeHint() const
{
    // Never narrower than one cell, since the widget may not have a width yet.
    const int w = std::max(width(), cellSize().width());
    return QSize(w, heightForWidth(w));
}

int MemberGrid::indexAt(const QPoint &point) const
{
    const QSize cell = cellSize();
    const int spacing = int(GroupMetrics::standard().gridSpacing);
    // Integer division truncates toward zero, so without this a point just left of or above the
    // grid would land in column or row 0.
    if (point.x() < 0 || point.y() < 0)
        return -1;
    const int perRow = columns(width());
    const int column = point.x() / (cell.width() + spacing);
    const int index = point.y() / (cell.height() + spacing) * perRow + column;
    const int count = int(m_cells.size()) + (m_addCell ? 1 : 0);
    // contains() rejects points in the spacing between cells: with 72-wide cells and spacing 8, x
    // 75 yields column 0 but lies outside its rectangle.
    if (column >= perRow || index >= count || !cellRect(index).contains(point))
        return -1;
    return index;
}

std::pair<int, int> MemberGrid::cellsWithin(const QRect &area) const
{
    const int count = int(m_cells.size()) + (m_addCell ? 1 : 0);
    const int pitch = cellSize().height() + int(GroupMetrics::standard().gridSpacing);
    const int perRow = columns(width());
    const int firstRow = std::max(0, area.top() / pitch);
    const int lastRow = std::max(0, area.bottom() / pitch);
    // Both ends are clamped to the count; with a pitch of 100, an area from 0 to 150 covers rows 0
    // and 1, cells 0 up to 2 * perRow.
    return { std::min(count, firstRow * perRow), std::min(count, (lastRow + 1) * perRow) };
}

void MemberGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAt(event->position().toPoint());
    if (index < 0)
        return;
    // indexAt returns only indices below the count, so the one index past the members is the add
    // cell.
    if (index < m_cells.size())
        Q_EMIT memberClicked(index);
    else
        Q_EMIT addClicked();
}

void MemberGrid::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A theme change can change the fonts and scale, and so the cell size.
    if (isThemeChange(event)) {
        updateGeometry();
        update();
    }
}

// Only the cells the repaint reaches: a group of thousands costs what its visible rows cost.
void MemberGrid::paintEvent(QPaintEvent *event)
{
    const KitLook look = KitLook::at(this);
    const VeyPalette &palette = look.palette();
    const GroupMetrics &g = GroupMetrics::standard();
    const QFont nameFont = look.font(look.theme->textTheme.bodySmall);
    const QFont roleFont = look.font(look.theme->textTheme.labelSmall);
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double roleHeight = QFontMetricsF(roleFont).height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto badgeOf = [&](const QRect &cell) {
        return QRectF(
            cell.center().x() - g.cellBadge / 2 + 0.5, cell.top(), g.cellBadge, g.cellBadge);
    };
    const auto nameBoxOf = [&](const QRect &cell) {
        return QRectF(cell.left(), cell.top() + g.cellBadge + g.cellGap, cell.width(), nameHeight);
    };
    const auto [first, end] = cellsWithin(event->rect());
    // Bounded by the member count as well, so the add cell is never drawn as a member.
    for (int i = first; i < std::min(end, int(m_cells.size())); ++i) {
        const Cell &cell = m_cells[i];
        const QRect box = cellRect(i);
        const QRectF badge = badgeOf(box);
        const QColor tint = GroupRoles::roleColor(cell.role, palette);
        const RowPainting::LetterDisc disc = RowPainting::tintedDisc(tint, look);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc.disc);
        painter.drawEllipse(badge);
        QFont letterFont = nameFont;
        letterFont.setPixelSize(int(g.cellBadge * look.metrics.avatarLetterShare));
        letterFont.setBold(true);
        painter.setFont(letterFont);
        painter.setPen(disc.letter);
        painter.drawText(badge, Qt::AlignCenter, GroupRoles::badgeLetter(cell.name));
        painter.setFont(nameFont);
        painter.setPen(palette.text);
        const QRectF nameBox = nameBoxOf(box);
        // One line only, elided at the cell width; setCells already made each name a single line.
        painter.drawText(nameBox, Qt::AlignHCenter | Qt::AlignVCenter,
            QFontMetricsF(nameFont).elidedText(cell.name, Qt::ElideRight, nameBox.width()));
        const QString role = GroupRoles::roleLabel(cell.role);
        // Ordinary members have no label, so no role line is drawn for them.
        if (!role.isEmpty()) {
            painter.setFont(roleFont);
            painter.setPen(tint);
            painter.drawText(QRectF(box.left(), nameBox.bottom(), box.width(), roleHeight),
                Qt::AlignHCenter | Qt::AlignVCenter, role);
        }
    }
    // Drawn only when the repaint range reaches past the last member, that is, when the add cell's
    // row is in the area.
    if (m_addCell && end > m_cells.size()) {
        const QRect box = cellRect(int(m_cells.size()));
        const QRectF badge = badgeOf(box);
        painter.setPen(QPen(palette.muted, 1.2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(badge.adjusted(1, 1, -1, -1));
        const double icon = look.metrics.listIcon;
        paintKitIcon(painter, KitIcon::Plus,
            QRectF(badge.center().x() - icon / 2, badge.center().y() - icon / 2, icon, icon),
            palette.secondaryText);
        painter.setFont(nameFont);
        painter.setPen(palette.secondaryText);
        const QRectF nameBox = nameBoxOf(box);
        painter.drawText(nameBox, Qt::AlignHCenter | Qt::AlignVCenter,
            QFontMetricsF(nameFont).elidedText(
                L10n::tr(QStringLiteral("add_member")), Qt::ElideRight, nameBox.width()));
    }
}

} // namespace veyra
