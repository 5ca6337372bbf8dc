#include "widgets/avatar.h"

#include "models/vey_message_category.h"
#include "widgets/kit_look.h"
#include "widgets/spinner.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace veyra {

Avatar::Avatar(QWidget *parent)
    : QWidget(parent)
    , m_spinner(new Spinner(this))
{
    setObjectName(QStringLiteral("avatar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spinner->hide();
    resize(sizeHint());
}

QString Avatar::letterFor(const QString &name)
{
    const QString first = firstRuneOf(name);
    return first.isEmpty() ? QStringLiteral("?") : first.toUpper();
}

void Avatar::setDiameter(double diameter)
{
    m_diameter = diameter;
    updateGeometry();
    resize(sizeHint());
    layoutChildren();
    update();
}

void Avatar::setName(const QString &name)
{
    m_name = name;
    update();
}

void Avatar::setCornerBadge(QWidget *badge)
{
    if (m_badge && m_badge != badge)
        m_badge->deleteLater();
    m_badge = badge;
    if (badge) {
        badge->setParent(this);
        badge->show();
        badge->raise();
    }
    layoutChildren();
}

void Avatar::setBusy(bool busy, const QString &text)
{
    m_busy = busy;
    m_busyText = text;
    m_spinner->setVisible(busy);
    layoutChildren();
    update();
}

QSize Avatar::sizeHint() const
{
    const int side = qCeil(m_diameter);
    return QSize(side, side);
}

void Avatar::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    const QRectF circle(0, 0, m_diameter, m_diameter);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor tint = look.palette().primary;
    tint.setAlphaF(look.metrics.avatarTintAlpha);
    painter.setBrush(tint);
    painter.drawEllipse(circle);

    VeyTextStyle style = look.theme->textTheme.titleMedium;
    // The letter follows the circle, not the text scale: it must fit whatever the text size.
    style.fontSize = m_diameter * look.metrics.avatarLetterShare;
    style.fontWeight = 700;
    painter.setFont(style.font());
    painter.setPen(look.palette().primary);
    painter.drawText(circle, Qt::AlignCenter, letter());

    if (m_busy) {
        QColor dim = look.palette().shadow;
        dim.setAlphaF(0.55);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dim);
        painter.drawEllipse(circle);
        if (!m_busyText.isEmpty()) {
            VeyTextStyle caption = look.theme->textTheme.labelSmall;
            painter.setFont(look.font(caption));
            painter.setPen(VeyTheme::lightPalette().onPrimary);
            QRectF below = circle;
            below.setTop(circle.center().y() + m_spinner->height() / 2.0);
            painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop, m_busyText);
        }
    }
}

void Avatar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void Avatar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event))
        update();
}

void Avatar::layoutChildren()
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    const double spinner = qMin(metrics.spinnerSize, m_diameter * 0.45);
    m_spinner->setDiameter(spinner);
    m_spinner->setColor(VeyTheme::lightPalette().onPrimary);
    const int spinnerSide = qCeil(spinner);
    const int spinnerTop = m_busyText.isEmpty() ? int((m_diameter - spinnerSide) / 2)
                                                : int(m_diameter / 2 - spinnerSide);
    m_spinner->setGeometry(
        int((m_diameter - spinnerSide) / 2), spinnerTop, spinnerSide, spinnerSide);
    if (m_badge) {
        const QSize size = m_badge->sizeHint();
        // Over the top-right edge: the badge's centre sits on the circle at 45 degrees.
        const double inset = m_diameter / 2 * (1 - M_SQRT1_2);
        const int x = qRound(m_diameter - inset - size.width() / 2.0);
        const int y = qRound(inset - size.height() / 2.0);
        m_badge->setGeometry(
            qMin(x, width() - size.width()), qMax(0, y), size.width(), size.height());
    }
}

} // namespace veyra
