/*
 * Draws a round avatar in one of three ways, chosen at paint time: a tinted disc under a child
 * MediaImage when a URL is set, a kit icon on a tinted disc when a glyph is set, and otherwise the
 * name's letter painted by RowPainting. The child widgets are the picture, a busy overlay and an
 * optional corner badge, and layoutChildren places all of them. Size changes, resizes, theme
 * changes and the setters that add or restack children each call it. The overlay is made once and
 * only shown or hidden. The picture is made on the first non-blank URL and deleted on a blank one.
 */
#include "widgets/avatar.h"

#include "utils/text_cut.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/row_painting.h"
#include "widgets/media_image.h"
#include "widgets/spinner.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace veyra {

namespace {

// The busy dimming over the picture: a spinner, and the caption under it when there is one, the
// two centred together.
class BusyOverlay final : public QWidget
{
public:
    explicit BusyOverlay(QWidget *parent)
        : QWidget(parent)
        , spinner(new Spinner(this))
    {
        // White on the dimmed picture in both themes.
        spinner->setColor(VeyTheme::lightPalette().onPrimary);
    }

    // The caption's height moves the spinner up so the two stay centred together, so a new caption
    // needs a new arrangement.
    void setCaption(const QString &caption)
    {
        text = caption;
        arrange();
        update();
    }

    Spinner *spinner;

protected:
    void resizeEvent(QResizeEvent *) override { arrange(); }

    void paintEvent(QPaintEvent *) override
    {
        const KitLook look = KitLook::at(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor dim = look.palette().shadow;
        dim.setAlphaF(0.55);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dim);
        painter.drawEllipse(QRectF(rect()));
        if (text.isEmpty())
            return;
        painter.setFont(captionFont(look));
        painter.setPen(VeyTheme::lightPalette().onPrimary);
        // The caption starts one pixel below the spinner's bottom row, which matches the
        // spinner-plus-caption height that arrange centres.
        painter.drawText(QRectF(0, spinner->geometry().bottom() + 1, width(), height()),
            Qt::AlignHCenter | Qt::AlignTop, text);
    }

private:
    static QFont captionFont(const KitLook &look)
    {
        return look.font(look.theme->textTheme.labelSmall);
    }

    void arrange()
    {
        const VeyKitMetrics &metrics = VeyKitMetrics::standard();
        // The kit's spinner size, but never more than 40 % of the overlay's width, rounded up: a
        // 40-pixel overlay allows at most 16.
        const int side = qCeil(qMin(metrics.spinnerSize, width() * 0.4));
        spinner->setDiameter(side);
        const int caption
            = text.isEmpty() ? 0 : QFontMetrics(captionFont(KitLook::at(this))).height();
        // With height 40, spinner 16 and caption 14, top is 5. The spinner covers rows 5 to 20 and
        // the caption is drawn from row 21.
        const int top = (height() - side - caption) / 2;
        spinner->setGeometry((width() - side) / 2, top, side, side);
    }

    QString text;
};

} // namespace

Avatar::Avatar(MediaPictureLoader &pictures, QWidget *parent)
    : QWidget(parent)
    , m_pictures(pictures)
    , m_overlay(new BusyOverlay(this))
{
    setObjectName(QStringLiteral("avatar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_overlay->setObjectName(QStringLiteral("avatarBusy"));
    m_overlay->hide();
    // Gives the default 40-pixel diameter its square before any layout asks.
    resize(sizeHint());
}

QString Avatar::letterFor(const QString &name)
{
    qsizetype blanks = 0;
    // Leading blanks are skipped, so "  anna" gives "A".
    while (blanks < name.size() && name.at(blanks).isSpace())
        ++blanks;
    const QString first = firstCharacter(QStringView(name).mid(blanks));
    return first.isEmpty() ? QStringLiteral("?") : first.toUpper();
}

void Avatar::setDiameter(double diameter)
{
    m_diameter = diameter;
    updateGeometry();
    // updateGeometry lets layouts read the new hint, and resize applies it to an avatar outside a
    // layout. layoutChildren is still called because a diameter going from 40.2 to 40.6 keeps the
    // 41-pixel square and fires no resize, yet the picture's radius changes.
    resize(sizeHint());
    layoutChildren();
    update();
}

void Avatar::setName(const QString &name)
{
    m_name = name;
    update();
}

void Avatar::setGlyph(std::optional<KitIcon> glyph)
{
    m_glyph = glyph;
    update();
}

void Avatar::setImageUrl(const QString &url)
{
    // A blank or whitespace-only URL drops the picture, and painting falls back to the glyph or
    // the letter.
    if (url.trimmed().isEmpty()) {
        delete m_picture;
        m_picture = nullptr;
        update();
        return;
    }
    if (!m_picture) {
        m_picture = new MediaImage(m_pictures, url, this);
        m_picture->setFit(MediaImage::Fit::Cover);
        m_picture->show();
        // Stays below the overlay and the badge.
        m_picture->lower();
    } else {
        m_picture->setUrl(url);
    }
    layoutChildren();
    update();
}

QString Avatar::imageUrl() const
{
    return m_picture ? m_picture->url() : QString();
}

void Avatar::setCornerBadge(QWidget *badge)
{
    // The old badge is deleted later unless the same one is passed again; passing null removes it.
    // m_badge is a QPointer, so a badge deleted elsewhere reads as null here.
    if (m_badge && m_badge != badge)
        m_badge->deleteLater();
    m_badge = badge;
    if (badge) {
        badge->setParent(this);
        badge->show();
    }
    layoutChildren();
}

void Avatar::setBusy(bool busy, const QString &text)
{
    m_busy = busy;
    static_cast<BusyOverlay *>(m_overlay)->setCaption(text);
    m_overlay->setVisible(busy);
    // Raised again so the overlay stays above a picture that was made after it.
    m_overlay->raise();
    layoutChildren();
    update();
}

QSize Avatar::sizeHint() const
{
    // Rounded up so the whole circle fits: a 36.5 diameter gives a 37-pixel square.
    const int side = qCeil(m_diameter);
    return QSize(side, side);
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF circle(0, 0, m_diameter, m_diameter);
    if (m_picture) {
        // The picture view lies above the tint; the letter never shows under a picture.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const KitLook look = KitLook::at(this);
        QColor tint = look.palette().primary;
        tint.setAlphaF(look.metrics.avatarTintAlpha);
        painter.setBrush(tint);
        painter.drawEllipse(circle);
        return;
    }
    if (m_glyph) {
        const KitLook look = KitLook::at(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The tinted disc supplies both the fill and the colour for what goes on it, so the glyph
        // is drawn in the letter's colour.
        const RowPainting::LetterDisc drawn = RowPainting::tintedDisc(look.palette().primary, look);
        painter.setBrush(drawn.disc);
        painter.drawEllipse(circle);
        // The glyph takes the middle half of the circle: a 40-pixel avatar gives it a 20-pixel
        // square inset by 10.
        const double inset = m_diameter / 4;
        paintKitIcon(
            painter, *m_glyph, circle.adjusted(inset, inset, -inset, -inset), drawn.letter);
        return;
    }
    // A null image makes RowPainting draw the letter of m_name.
    RowPainting::paintAvatar(painter, circle, m_name, QImage(), KitLook::at(this));
}

void Avatar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void Avatar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event)) {
        // A badge grows with the text size; keep it on the corner.
        layoutChildren();
        update();
    }
}

void Avatar::layoutChildren()
{
    if (m_picture) {
        const int side = qCeil(m_diameter);
        // The square matches sizeHint, and a radius of half the diameter rounds the picture to the
        // circle.
        m_picture->setGeometry(0, 0, side, side);
        m_picture->setBorderRadius(m_diameter / 2);
    }
    const int side = qCeil(m_diameter);
    m_overlay->setGeometry(0, 0, side, side);
    m_overlay->raise();
    if (m_badge) {
        // A badge of a fixed size is that size whatever its contents ask.
        const QSize size = m_badge->sizeHint()
                               .expandedTo(m_badge->minimumSize())
                               .boundedTo(m_badge->maximumSize());
        // Over the lower-right edge: the badge's centre sits on the circle at 45 degrees, pulled
        // in where it would leave the avatar's square and be cut off.
        const double far = m_diameter / 2 * (1 + M_SQRT1_2);
        // For diameter 40 the corner point lies at about 34.14, so a 12-pixel badge lands at 28,
        // which equals 40 − 12 and is kept. A 16-pixel badge would land at 26 and is pulled in to
        // 24 by the qMin below.
        const int x = qRound(far - size.width() / 2.0);
        const int y = qRound(far - size.height() / 2.0);
        m_badge->setGeometry(qMin(x, width() - size.width()), qMin(y, height() - size.height()),
            size.width(), size.height());
    }
}

} // namespace veyra
