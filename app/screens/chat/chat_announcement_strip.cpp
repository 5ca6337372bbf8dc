/*
 * Paints a group announcement as a pale strip with a loudspeaker icon, an amber heading, the
 * wrapped text and a chevron that turns over while unfolded. heightForWidth lays the text out at
 * the full line limit to ask for its height. Painting uses shownLines, which also stops at the
 * lines the given height holds, so a squeezed strip ends on an ellipsis rather than clipping a
 * line. setText and setExpanded call updateGeometry so the layout asks for the height again. A
 * press only emits toggled; setExpanded is left to the receiver.
 */
#include "screens/chat/chat_announcement_strip.h"

#include "l10n.h"
#include "theme/readable_color.h"
#include "utils/text_cut.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace veyra {

namespace {

const QColor kBorder(0xF0, 0xE0, 0xB8);
const QColor kText(0x3D, 0x32, 0x29);
constexpr int kStripPadX = 12;
constexpr int kStripPadY = 8;
constexpr int kStripIcon = 18;

} // namespace

QColor ChatAnnouncementStrip::ground()
{
    return QColor(0xFF, 0xF8, 0xE1);
}

QColor ChatAnnouncementStrip::amber()
{
    return readableOn(QColor(0xE0, 0x9A, 0x2B), ground());
}

ChatAnnouncementStrip::ChatAnnouncementStrip(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chatAnnouncement"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChatAnnouncementStrip::setText(const QString &text)
{
    // Laid out at every paint: no more than the unfolded strip can show.
    m_text = shownText(text);
    updateGeometry();
    update();
}

void ChatAnnouncementStrip::setExpanded(bool expanded)
{
    m_expanded = expanded;
    updateGeometry();
    update();
}

QFont ChatAnnouncementStrip::textFont() const
{
    const KitLook look = KitLook::at(this);
    return look.font(look.theme->textTheme.bodySmall);
}

QFont ChatAnnouncementStrip::headingFont() const
{
    const KitLook look = KitLook::at(this);
    return look.font(look.theme->textTheme.labelSmall, QFont::Bold);
}

int ChatAnnouncementStrip::textWidth(int width) const
{
    // The room between the loudspeaker and the chevron: both paddings, both 18 px icons and an 8
    // px gap on each side. A 300 px strip leaves 300-12-18-8-8-18-12 = 224 px; the floor of 1
    // keeps the line width positive on a tiny strip.
    return std::max(1, width - kStripPadX - kStripIcon - 8 - 8 - kStripIcon - kStripPadX);
}

int ChatAnnouncementStrip::lineLimit() const
{
    return m_expanded ? kUnfoldedLines : kFoldedLines;
}

int ChatAnnouncementStrip::textTop() const
{
    // The text starts 2 px below the heading, which sits on the top padding.
    return kStripPadY + QFontMetrics(headingFont()).height() + 2;
}

QStringList ChatAnnouncementStrip::linesAt(int width, int limit) const
{
    const QFont font = textFont();
    // A line break of the text starts a new line of the layout; breaks at its end draw nothing.
    QString text = m_text;
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    // QTextLayout breaks a line at QChar::LineSeparator, which it does not do for a plain '\n'.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    const int available = textWidth(width);
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(available);
        // With a limit of 4, three lines are taken as wrapped and the fourth holds everything
        // after its start. With a limit of 1, the first line already takes the whole text.
        if (lines.size() == limit - 1) {
            // The last line allowed takes the rest, cut with an ellipsis when it goes on.
            const QString rest
                = text.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, available));
            break;
        }
        // trimmed drops the space or separator a wrapped line ends on.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList ChatAnnouncementStrip::shownLines() const
{
    // The room under the heading, less the bottom padding and the 1 px border. With textTop 30, a
    // line spacing of 17 and an 80 px strip, room is 41 and fit is 2, so only two lines show even
    // when unfolded.
    const int room = height() - textTop() - kStripPadY - 1;
    const int fit = std::max(1, room / QFontMetrics(textFont()).lineSpacing());
    return linesAt(width(), std::min(lineLimit(), fit));
}

int ChatAnnouncementStrip::heightForWidth(int width) const
{
    const int lines = int(linesAt(width, lineLimit()).size());
    // Same sum as shownLines uses, so a strip given this height shows every line linesAt returns.
    return textTop() + lines * QFontMetrics(textFont()).lineSpacing() + kStripPadY + 1;
}

QSize ChatAnnouncementStrip::sizeHint() const
{
    // Before the strip has a width, the hint is measured at 200 px.
    const int w = std::max(width(), 200);
    return { w, heightForWidth(w) };
}

void ChatAnnouncementStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), ground());
    painter.fillRect(QRect(0, height() - 1, width(), 1), kBorder);
    paintKitIcon(painter, KitIcon::Loudspeaker,
        QRectF(kStripPadX, kStripPadY, kStripIcon, kStripIcon), amber());
    const int x = kStripPadX + kStripIcon + 8;
    const QFont heading = headingFont();
    painter.setFont(heading);
    painter.setPen(amber());
    const int headingHeight = QFontMetrics(heading).height();
    painter.drawText(QRect(x, kStripPadY, textWidth(width()), headingHeight),
        int(Qt::AlignLeft | Qt::AlignVCenter), L10n::tr(QStringLiteral("group_announcement")));
    const QFont font = textFont();
    painter.setFont(font);
    painter.setPen(kText);
    const int step = QFontMetrics(font).lineSpacing();
    int y = textTop();
    for (const QString &line : shownLines()) {
        painter.drawText(
            QRect(x, y, textWidth(width()), step), int(Qt::AlignLeft | Qt::AlignVCenter), line);
        y += step;
    }
    const QRectF chevron(width() - kStripPadX - kStripIcon, kStripPadY, kStripIcon, kStripIcon);
    // The rotation turns the chevron about its own centre; save and restore keep it from reaching
    // later painting.
    painter.save();
    if (m_expanded) {
        painter.translate(chevron.center());
        painter.rotate(180);
        painter.translate(-chevron.center());
    }
    paintKitIcon(painter, KitIcon::ExpandMore, chevron, amber());
    painter.restore();
}

void ChatAnnouncementStrip::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release still inside the strip toggles, so moving off before letting go does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT toggled();
}

} // namespace veyra
