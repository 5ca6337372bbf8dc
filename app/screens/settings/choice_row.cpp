/*
 * A selectable settings row: an optional leading picture, a title with an optional tag beside it,
 * an optional wrapped subtitle, and a fixed square at the right where a tick is painted when the
 * row is current. Each setter stores its value and calls applyLook, which reapplies sizes, fonts
 * and colours from the theme; LookFollower calls applyLook again when the look changes. A left
 * press followed by a release inside the row emits clicked.
 */
#include "screens/settings/choice_row.h"

#include "theme/font_files.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "widgets/look_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace veyra {

ChoiceRow::ChoiceRow(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_icon(new QLabel)
    , m_title(new QLabel(title))
    , m_tag(new QLabel)
    , m_subtitle(new QLabel(subtitle))
    , m_tickSpace(new QWidget)
{
    // Hover events make the row repaint when the mouse enters or leaves, which paintEvent needs
    // for its underMouse fill.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    m_icon->hide();
    m_title->setObjectName(QStringLiteral("choiceTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_tag->setObjectName(QStringLiteral("choiceTag"));
    m_tag->setTextFormat(Qt::PlainText);
    m_tag->hide();
    m_subtitle->setObjectName(QStringLiteral("choiceSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_subtitle->setWordWrap(true);
    auto *titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(0, 0, 0, 0);
    // Set apart from the title, so "跟随系统" and its tag "系统" read as two words.
    titleLine->setSpacing(int(VeyKitMetrics::standard().tagPadding));
    titleLine->addWidget(m_title);
    titleLine->addWidget(m_tag);
    titleLine->addStretch(1);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addLayout(titleLine);
    texts->addWidget(m_subtitle);
    m_layout->addWidget(m_icon);
    m_layout->addLayout(texts, 1);
    // The tick space stays the last item; setTrailing inserts before it.
    m_layout->addWidget(m_tickSpace);
    LookFollower::follow(this, [this] { applyLook(); });
}

void ChoiceRow::setLeading(LeadingPicture picture)
{
    m_leading = std::move(picture);
    m_icon->setVisible(bool(m_leading));
    applyLook();
}

void ChoiceRow::setTitleFamily(const QString &family)
{
    m_family = family;
    applyLook();
}

void ChoiceRow::setTag(const QString &text, std::function<QColor(const QWidget *)> color)
{
    m_tag->setText(text);
    m_tag->setVisible(!text.isEmpty());
    m_tagColor = std::move(color);
    applyLook();
}

void ChoiceRow::setTrailing(QWidget *widget)
{
    // Each trailing widget goes just before the tick space, so repeated calls place widgets left
    // to right, with the tick square always at the end.
    m_layout->insertWidget(m_layout->indexOf(m_tickSpace), widget);
}

void ChoiceRow::setBoldWhenCurrent(bool bold)
{
    m_boldWhenCurrent = bold;
    applyLook();
}

void ChoiceRow::setCurrent(bool current)
{
    m_current = current;
    applyLook();
    update();
}

QString ChoiceRow::title() const
{
    return m_title->text();
}

void ChoiceRow::applyLook()
{
    const auto theme = VeyTheme::of(this);
    const VeyOverlayTheme &o = theme->overlay;
    const double scale = VeyTheme::textScaleAt(this);
    const int icon = int(std::lround(o.sheetIconSize));
    m_layout->setContentsMargins(o.sheetRowPadding);
    m_layout->setSpacing(o.sheetRowPadding.left());
    setMinimumHeight(int(std::lround(o.sheetRowHeight)));
    m_icon->setFixedSize(icon, icon);
    // The picture is asked for with the row and its current state, so it can differ when the row
    // is selected. It is rendered at the screen's pixel ratio.
    if (m_leading)
        m_icon->setPixmap(
            m_leading(this, m_current).pixmap(QSize(icon, icon), devicePixelRatioF()));
    m_tickSpace->setFixedSize(icon, icon);

    QFont title = theme->textTheme.bodyLarge.font(scale);
    if (!m_family.isEmpty()) {
        // A shipped family is offered to the text engine only once something asks for it.
        const QStringList registered = VeyFontFiles::ensureRegistered(m_family);
        // When registration yields no family names, the requested family name itself is used.
        title.setFamilies(registered.isEmpty() ? QStringList { m_family } : registered);
    }
    // The title is bold only when the row is current and bold-when-current is on.
    title.setBold(m_current && m_boldWhenCurrent);
    m_title->setFont(title);
    QPalette text = m_title->palette();
    text.setColor(QPalette::WindowText, theme->palette.text);
    m_title->setPalette(text);
    QFont small = theme->textTheme.bodySmall.font(scale);
    m_subtitle->setFont(small);
    QPalette secondary = m_subtitle->palette();
    secondary.setColor(QPalette::WindowText, theme->palette.secondaryText);
    m_subtitle->setPalette(secondary);
    // The tag's font and colour are set only when a colour function was given; without one, the
    // tag keeps its label defaults.
    if (m_tagColor) {
        m_tag->setFont(theme->textTheme.labelSmall.font(scale));
        QPalette tag = m_tag->palette();
        tag.setColor(QPalette::WindowText, m_tagColor(this));
        m_tag->setPalette(tag);
    }
}

void ChoiceRow::paintEvent(QPaintEvent *)
{
    const auto theme = VeyTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse())
        painter.fillRect(rect(), theme->overlay.sheetRowHover);
    // The hover fill applies to every row; only the current row goes on to draw the tick.
    if (!m_current)
        return;
    const QRectF box = m_tickSpace->geometry();
    // The tick's stroke is a tenth of the square's width, and its three points are fractions of
    // the square, so it scales with the icon size.
    QPen pen(theme->palette.primary, box.width() / 10);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const QPointF points[] = { box.topLeft() + QPointF(box.width() * 0.2, box.height() * 0.52),
        box.topLeft() + QPointF(box.width() * 0.42, box.height() * 0.72),
        box.topLeft() + QPointF(box.width() * 0.8, box.height() * 0.3) };
    painter.drawPolyline(points, 3);
}

void ChoiceRow::mousePressEvent(QMouseEvent *event)
{
    // Only a left press is accepted, so other buttons pass to the parent. Accepting the press is
    // what sends the matching release here.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void ChoiceRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the row cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

} // namespace veyra
