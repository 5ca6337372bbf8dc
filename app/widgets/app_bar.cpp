/*
 * Builds a page's top bar as a column: a fixed-height row (back button, logo, title, then the
 * actions layout), followed by an optional strip. Every setter that changes how something looks
 * ends in applyLook, which reads the current KitLook, resizes the row, recolours each recorded
 * icon and text action and redraws the logo. The title widget and strip sit in guarded pointers,
 * and setting a new one schedules the old one for deletion.
 */
#include "widgets/app_bar.h"

#include "widgets/elided_label.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace veyra {

namespace {

// The kit's mark where a page shows the logo but none was given: a rounded square in the
// accent colour with a chat bubble.
QPixmap markPixmap(const KitLook &look, int side, qreal ratio)
{
    // Sized in device pixels and tagged with the ratio, so the painter below draws in logical
    // units and the mark stays sharp on high-density screens.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.palette().primary);
    // The corner radius is a quarter of the side: a 24-pixel mark gets 6-pixel corners.
    painter.drawRoundedRect(QRectF(0, 0, side, side), side * 0.25, side * 0.25);
    // The bubble fills the middle 60%, inset 20% on each side: on a 24-pixel mark it spans 4.8 to
    // 19.2.
    paintKitIcon(painter, KitIcon::ChatBubble,
        QRectF(side * 0.2, side * 0.2, side * 0.6, side * 0.6), look.palette().onPrimary);
    return pixmap;
}

} // namespace

AppBar::AppBar(const QString &title, Leading leading, QWidget *parent)
    : QWidget(parent)
    , m_title(new ElidedLabel)
    , m_back(new QToolButton)
    , m_logo(new QLabel)
    , m_row(new QHBoxLayout)
    , m_actions(new QHBoxLayout)
    , m_column(new QVBoxLayout(this))
    , m_bar(new QWidget)
{
    setObjectName(QStringLiteral("appBar"));
    VeyTheme::setRole(this, VeyRole::AppBar);
    // Without this attribute a plain QWidget subclass does not paint a style-sheet background, so
    // the role's bar colour would not show.
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_title->setText(title);
    VeyTheme::setRole(m_title, VeyRole::AppBarTitle);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_back->setObjectName(QStringLiteral("appBarBack"));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_logo->setObjectName(QStringLiteral("appBarLogo"));
    connect(m_back, &QToolButton::clicked, this, &AppBar::backRequested);

    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The bar row is the column's first item; setBottom appends the strip after it.
    m_column->addWidget(m_bar);
    auto *barLayout = m_row;
    m_bar->setLayout(barLayout);
    barLayout->addWidget(m_back);
    barLayout->addWidget(m_logo);
    barLayout->addWidget(m_title, 1);
    barLayout->addLayout(m_actions);
    setLeading(leading);
    followLook(this, &AppBar::applyLook);
}

void AppBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString AppBar::title() const
{
    return m_title->text();
}

void AppBar::setLeading(Leading leading)
{
    m_back->setVisible(leading == Leading::Back);
    m_logo->setVisible(leading == Leading::Logo);
}

void AppBar::setLogo(const QIcon &logo)
{
    m_logoIcon = logo;
    applyLook();
}

QToolButton *AppBar::addAction(
    KitIcon icon, const QString &toolTip, const QString &objectName, std::optional<QColor> color)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    // Kept with its icon and colour so applyLook can redraw the button each time it runs.
    m_actionIcons.append({ button, icon, color });
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    m_actions->addWidget(button);
    // Runs the look now so the new button has its icon and size before it is shown.
    applyLook();
    return button;
}

QToolButton *AppBar::addTextAction(const QString &text, const QString &objectName)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    m_textActions.append(button);
    m_actions->addWidget(button);
    applyLook();
    return button;
}

void AppBar::setTitleWidget(QWidget *widget)
{
    // The previous widget goes by deleteLater; the QPointer is null if it was already deleted
    // elsewhere.
    if (m_titleWidget)
        m_titleWidget->deleteLater();
    m_titleWidget = widget;
    // Passing null brings back the text title.
    m_title->setVisible(!widget);
    if (!widget)
        return;
    // A widget that cannot grow (a segmented control) is centred in the title's place; left to
    // the row, the space it does not take would spread between every item of the bar, pulling
    // the back arrow and the actions away from the edges.
    const bool grows = widget->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag;
    m_row->insertWidget(
        m_row->indexOf(m_title) + 1, widget, 1, grows ? Qt::Alignment() : Qt::AlignCenter);
}

void AppBar::setBottom(QWidget *bottom)
{
    if (m_bottom)
        m_bottom->deleteLater();
    m_bottom = bottom;
    if (bottom)
        m_column->addWidget(bottom);
}

QSize AppBar::sizeHint() const
{
    const KitLook look = KitLook::at(this);
    // A scaled bar height of 56 with a strip hinting 40 gives 96.
    int height = look.scaled(look.metrics.appBarHeight);
    if (m_bottom)
        height += m_bottom->sizeHint().height();
    return QSize(QWidget::sizeHint().width(), height);
}

void AppBar::applyLook()
{
    const KitLook look = KitLook::at(this);
    const VeyAppBarTheme &bar = look.theme->appBar;
    // Metrics may be fractional; rounding up keeps padding, spacing and icon sizes from falling
    // below the theme's value.
    const int padding = qCeil(look.metrics.appBarPadding);
    m_row->setContentsMargins(padding, 0, padding, 0);
    m_row->setSpacing(qCeil(look.metrics.appBarSpacing));
    m_bar->setFixedHeight(look.scaled(look.metrics.appBarHeight));
    const int icon = qCeil(look.metrics.appBarIcon);
    m_back->setIcon(kitIcon(KitIcon::Back, bar.iconColor));
    m_back->setIconSize(QSize(icon, icon));
    m_back->setToolTip(QString());
    for (const IconAction &action : std::as_const(m_actionIcons)) {
        action.button->setIcon(kitIcon(action.icon, action.color.value_or(bar.iconColor)));
        action.button->setIconSize(QSize(icon, icon));
    }
    for (QToolButton *button : std::as_const(m_textActions)) {
        // Text actions take the accent colour through the palette's button text role, with a
        // weight-600 label font.
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, look.palette().primary);
        button->setPalette(palette);
        button->setFont(look.font(look.theme->textTheme.labelLarge, 600));
    }
    const int logo = qCeil(look.metrics.appBarLogo);
    const qreal ratio = devicePixelRatioF();
    // A null logo icon falls back to the drawn mark, rendered at the widget's device pixel ratio.
    m_logo->setPixmap(m_logoIcon.isNull() ? markPixmap(look, logo, ratio)
                                          : m_logoIcon.pixmap(QSize(logo, logo), ratio));
    m_logo->setFixedSize(logo, logo);
    // The bar height may have changed, so the layout is told to ask sizeHint again.
    updateGeometry();
}

} // namespace veyra
