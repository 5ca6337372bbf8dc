/*
 * A clickable card laid out as one row: a round tinted icon, a title that takes the spare width, a
 * count badge and a chevron, painted over an outlined rounded surface. The constructor only builds
 * the row. The icon and chevron pixmaps are filled in by applyLook and the title text by
 * retranslate, both registered through followLook. setCount passes the number straight to the
 * badge. A left-button release inside the card emits clicked.
 */
#include "screens/contacts/new_requests_entry.h"

#include "l10n.h"
#include "screens/contacts/contacts_metrics.h"
#include "theme/theme.h"
#include "widgets/count_badge.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/row_painting.h"
#include "widgets/look_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

namespace veyra {

NewRequestsEntry::NewRequestsEntry(QWidget *parent)
    : QWidget(parent)
    , m_icon(new QLabel)
    , m_title(new QLabel)
    , m_badge(new CountBadge)
    , m_chevron(new QLabel)
{
    setObjectName(QStringLiteral("newRequestsEntry"));
    setCursor(Qt::PointingHandCursor);
    m_title->setObjectName(QStringLiteral("newRequestsTitle"));
    m_title->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(m_title, VeyRole::Body);
    m_badge->setObjectName(QStringLiteral("newRequestsBadge"));
    m_badge->setForm(CountBadge::Form::Uncapped);

    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *layout = new QHBoxLayout(this);
    const int padding = qCeil(metrics.settingsRowPadding);
    // Vertical margins are half the horizontal ones, rounded down. For example, a
    // settingsRowPadding of 12.5 gives a padding of 13, so the margins are 13 left and right and 6
    // top and bottom.
    layout->setContentsMargins(padding, padding / 2, padding, padding / 2);
    layout->setSpacing(qCeil(metrics.listGap));
    layout->addWidget(m_icon);
    // Stretch 1 lets the title absorb the free width, which keeps the badge and chevron pinned at
    // the right end.
    layout->addWidget(m_title, 1);
    layout->addWidget(m_badge);
    layout->addWidget(m_chevron);
    // The pixmaps and the title are never set in the constructor itself, so the card shows them
    // only through these two callbacks.
    followLook(this, &NewRequestsEntry::applyLook, &NewRequestsEntry::retranslate);
}

void NewRequestsEntry::setCount(int count)
{
    m_badge->setCount(count);
}

void NewRequestsEntry::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must also land inside the card, so a press that is dragged off the card before
    // release is not treated as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void NewRequestsEntry::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(look.palette().line, 0.8));
    painter.setBrush(look.palette().surface);
    const double radius = ContactsMetrics::standard().cardRadius;
    // The half-pixel inset keeps the 0.8-wide outline from being clipped at the widget edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void NewRequestsEntry::applyLook()
{
    const KitLook look = KitLook::at(this);
    // The disc is 1.6 times the list icon and the glyph inside it is 0.9 times. With a listIcon of
    // 20, that gives a 32 disc holding an 18 glyph at offset 7.
    const double side = look.metrics.listIcon * 1.6;
    const qreal ratio = devicePixelRatioF();
    // The icon sits on a round tint of the accent, as avatars do.
    QPixmap circle(QSize(qCeil(side), qCeil(side)) * ratio);
    // The pixmap is allocated in physical pixels and then tagged with the ratio, so it is drawn at
    // logical size without blurring. At a ratio of 2, a 32 side becomes 64 by 64.
    circle.setDevicePixelRatio(ratio);
    circle.fill(Qt::transparent);
    QPainter painter(&circle);
    painter.setRenderHint(QPainter::Antialiasing);
    const RowPainting::LetterDisc drawn = RowPainting::tintedDisc(look.palette().primary, look);
    painter.setPen(Qt::NoPen);
    painter.setBrush(drawn.disc);
    painter.drawEllipse(QRectF(0, 0, side, side));
    const double icon = look.metrics.listIcon * 0.9;
    paintKitIcon(painter, KitIcon::PersonAdd,
        QRectF((side - icon) / 2, (side - icon) / 2, icon, icon), drawn.letter);
    // The painter has to finish before the pixmap is handed to the label.
    painter.end();
    m_icon->setPixmap(circle);
    // The chevron is three quarters of the settings row icon, rounded up.
    const int chevron = qCeil(look.metrics.settingsRowIcon * 3 / 4);
    m_chevron->setPixmap(
        kitIcon(KitIcon::Chevron, look.palette().muted).pixmap(QSize(chevron, chevron), ratio));
    // The border color also comes from the palette, so the frame is repainted.
    update();
}

void NewRequestsEntry::retranslate()
{
    m_title->setText(L10n::tr(QStringLiteral("new_requests")));
}

} // namespace veyra
