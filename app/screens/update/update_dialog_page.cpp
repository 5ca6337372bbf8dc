/*
 * Builds the update offer page: a title row with a drawn refresh icon, the version line, an
 * optional scrolling change log, and two buttons whose clicks finish the overlay with kLater or
 * kUpdate. Both icons are painted at run time in theme colours, so applyTheme redraws them and
 * reapplies the change log's padding each time the theme is applied. The page is not dismissible,
 * and focus starts on the update button.
 */
#include "screens/update/update_dialog_page.h"

#include "l10n.h"
#include "theme/theme.h"
#include "widgets/fit_scroll_area.h"
#include "widgets/whole_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace veyra {

namespace {

// Icons drawn with the theme's colours: the title's circular arrows, the button's download arrow.
QPixmap drawIcon(int size, double dpr, const std::function<void(QPainter &, double)> &draw)
{
    // The buffer is scaled by the device pixel ratio while the drawing code works in logical
    // units. An icon of size 20 at ratio 2 is a 40-pixel pixmap drawn with size 20. The
    // transparent fill keeps its corners see-through.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, size);
    return pixmap;
}

// Two 150-degree arcs of a centred ring leave 30-degree gaps at the right and left, where the
// arrow heads sit. Qt takes arc angles in sixteenths of a degree, hence the factor 16.
void drawUpdateIcon(QPainter &painter, double size, const QColor &color)
{
    QPen pen(color, size / 10);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF ring(size * 0.2, size * 0.2, size * 0.6, size * 0.6);
    painter.drawArc(ring, 30 * 16, 150 * 16);
    painter.drawArc(ring, 210 * 16, 150 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Each head is a right triangle whose legs are 16% of the size. Direction -1 mirrors it for
    // the left head. For size 20, the tip (16,10) gives corners (12.8,10) and (16,6.8).
    const auto arrowHead = [&](QPointF tip, double direction) {
        const double s = size * 0.16;
        QPainterPath head;
        head.moveTo(tip);
        head.lineTo(tip + QPointF(-s * direction, 0));
        head.lineTo(tip + QPointF(0, -s * direction));
        head.closeSubpath();
        painter.drawPath(head);
    };
    arrowHead(QPointF(size * 0.8, size * 0.5), 1);
    arrowHead(QPointF(size * 0.2, size * 0.5), -1);
}

void drawDownloadIcon(QPainter &painter, double size, const QColor &color)
{
    QPen pen(color, size / 9);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // The shaft runs from 15% to 62% of the height and the chevron's point at 65% meets its end.
    // The base line lies at 85%.
    painter.drawLine(QPointF(size / 2, size * 0.15), QPointF(size / 2, size * 0.62));
    const QPointF head[]
        = { { size * 0.3, size * 0.45 }, { size / 2, size * 0.65 }, { size * 0.7, size * 0.45 } };
    painter.drawPolyline(head, 3);
    painter.drawLine(QPointF(size * 0.2, size * 0.85), QPointF(size * 0.8, size * 0.85));
}

// The light box the change log sits in: the theme's field fill and corners.
class ChangelogBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Fill only, with no border, using the field corner radius so the box matches input fields.
    void paintEvent(QPaintEvent *) override
    {
        const auto theme = VeyTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme->input.fillColor);
        painter.drawRoundedRect(rect(), theme->input.radius, theme->input.radius);
    }
};

} // namespace

const QString UpdateDialogPage::kLater = QStringLiteral("later");
const QString UpdateDialogPage::kUpdate = QStringLiteral("update");

UpdateDialogPage::UpdateDialogPage(const UpdateOffer &info, QWidget *parent)
    : DialogOverlay(parent)
    , m_icon(new QLabel)
{
    setObjectName(QStringLiteral("updateDialogPage"));
    setDismissible(false);
    setTitle(L10n::tr(QStringLiteral("n017")));
    m_icon->setObjectName(QStringLiteral("updateIcon"));
    // Index 0 puts the icon before the title text in the row.
    titleRow()->insertWidget(0, m_icon);

    auto *version = new QLabel(QStringLiteral("最新版本：v") + info.version);
    version->setObjectName(QStringLiteral("updateVersion"));
    // Plain text keeps a version string from being read as rich-text markup.
    version->setTextFormat(Qt::PlainText);
    body()->addWidget(version);

    // A missing or an empty change log leaves out both the heading and the box. m_changelogLayout
    // then stays null, which applyTheme checks.
    if (info.changelog && !info.changelog->isEmpty()) {
        auto *heading = new QLabel(L10n::tr(QStringLiteral("n018")));
        heading->setObjectName(QStringLiteral("changelogHeading"));
        body()->addWidget(heading);
        // However long, read whole by scrolling the box.
        auto *text = new WholeTextLabel(*info.changelog);
        text->setObjectName(QStringLiteral("changelogText"));
        auto *box = new ChangelogBox;
        box->setObjectName(QStringLiteral("changelogBox"));
        // The layout is kept so that applyTheme can set its margins from the theme's content
        // padding.
        m_changelogLayout = new QVBoxLayout(box);
        m_changelogLayout->addWidget(text);
        auto *scroll = new FitScrollArea(box);
        scroll->setObjectName(QStringLiteral("changelogScroll"));
        scroll->setHeightCap(kChangelogMaxHeight);
        body()->addWidget(scroll);
    }

    QPushButton *later = addButton(
        L10n::tr(QStringLiteral("n015")), ButtonKind::Text, QStringLiteral("laterButton"));
    m_update = addButton(
        L10n::tr(QStringLiteral("n016")), ButtonKind::Primary, QStringLiteral("updateButton"));
    // Each button finishes with its own constant, and runPage compares the answer against kUpdate.
    connect(later, &QPushButton::clicked, this, [this] { finish(kLater); });
    connect(m_update, &QPushButton::clicked, this, [this] { finish(kUpdate); });
}

QWidget *UpdateDialogPage::initialFocus() const
{
    return m_update;
}

void UpdateDialogPage::applyTheme()
{
    const auto theme = VeyTheme::of(this);
    // Sizes are rounded to whole pixels because the pixmap takes integer dimensions.
    const int size = int(std::lround(theme->overlay.sheetIconSize));
    const double dpr = devicePixelRatioF();
    const QColor accent = theme->palette.primary;
    m_icon->setPixmap(
        drawIcon(size, dpr, [&](QPainter &p, double s) { drawUpdateIcon(p, s, accent); }));
    const QColor onPrimary = theme->primaryButton.foreground;
    // The download icon is as tall as the button label's font size, so it scales with the text.
    const int iconSize = int(std::lround(theme->primaryButton.labelStyle.fontSize));
    m_update->setIcon(QIcon(drawIcon(
        iconSize, dpr, [&](QPainter &p, double s) { drawDownloadIcon(p, s, onPrimary); })));
    m_update->setIconSize(QSize(iconSize, iconSize));
    if (m_changelogLayout)
        m_changelogLayout->setContentsMargins(theme->input.contentPadding);
    // Hands on to the base overlay's theme handling after the page's own icons and padding.
    DialogOverlay::applyTheme();
}

} // namespace veyra
