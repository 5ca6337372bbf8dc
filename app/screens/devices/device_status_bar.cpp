/*
 * Shows a clickable one-line strip whose icon, text and colours follow whether this device is
 * locked. It repaints through refresh whenever the device store, the conversation store or the
 * theme changes. refresh sets the icons, the line of text and its colour. paintEvent fills the
 * background with the lock tint or the plain surface and draws a divider. A left click released
 * inside the strip opens the manage sheet or the management page.
 */
#include "screens/devices/device_status_bar.h"

#include "providers/conversation_store.h"
#include "providers/device_store.h"
#include "screens/devices/device_manage_sheet.h"
#include "screens/devices/device_widgets.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/elided_label.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace veyra {

DeviceStatusBar::DeviceStatusBar(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_icon(new QLabel)
    , m_text(new ElidedLabel)
    , m_chevron(new QLabel)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    setObjectName(QStringLiteral("deviceStatusBar"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_icon->setObjectName(QStringLiteral("deviceStatusIcon"));
    m_text->setObjectName(QStringLiteral("deviceStatusText"));
    VeyTheme::setRole(m_text, VeyRole::Secondary);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(int(metrics.listPadding), 0, int(metrics.listPadding), 0);
    layout->setSpacing(int(metrics.compactGap) / 2);
    layout->addWidget(m_icon);
    // Stretch factor 1 gives the text all the spare width, so the chevron always sits at the right
    // edge and long text is elided rather than pushing it out.
    layout->addWidget(m_text, 1);
    layout->addWidget(m_chevron);
    // The line names a paired phone known only from the conversations' push events.
    connect(
        m_context.store->devices, &DeviceStore::devicesChanged, this, &DeviceStatusBar::refresh);
    connect(m_context.store->conversations, &ConversationStore::conversationsChanged, this,
        &DeviceStatusBar::refresh);
    // The strip also refreshes on look changes, so the icon and text colours track theme switches.
    LookFollower::follow(this, [this] { refresh(); });
}

QSize DeviceStatusBar::sizeHint() const
{
    // The width comes from the layout and the height is fixed at statusStripHeight (36), matching
    // the Fixed vertical size policy.
    return QSize(QWidget::sizeHint().width(), int(DeviceMetrics::statusStripHeight));
}

void DeviceStatusBar::refresh()
{
    const bool locked = m_context.store->devices->isLocked();
    const int side = int(DeviceMetrics::statusStripIcon);
    // The chevron below uses the same colour, so the whole strip turns to the lock colour
    // together.
    const QColor color = locked ? DeviceColors::lock(this) : iconColor(IconRole::Secondary, this);
    m_icon->setPixmap(
        kitIcon(locked ? KitIcon::Lock : KitIcon::Desktop, color).pixmap(QSize(side, side)));
    m_icon->setProperty("locked", locked);
    m_chevron->setPixmap(kitIcon(KitIcon::Chevron, color).pixmap(QSize(side, side)));
    m_text->setText(
        m_context.store->devices->deviceStatusLineText(*m_context.store->conversations));
    // setTextColor works through a style sheet, so clearing the sheet when unlocked is what hands
    // the text back to its Secondary role colour.
    if (locked)
        setTextColor(m_text, DeviceColors::lock(this));
    else
        m_text->setStyleSheet(QString());
    // update is needed because the background tint is drawn in paintEvent, not by any child.
    update();
}

void DeviceStatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool locked = m_context.store->devices->isLocked();
    // Lock state is read from the store again here rather than cached, so the tint always matches
    // what the store currently says.
    painter.fillRect(
        rect(), locked ? DeviceColors::lockTint(this) : VeyTheme::of(this)->palette.surface);
    // One-pixel divider along the bottom row of the strip.
    painter.fillRect(QRect(0, height() - 1, width(), 1), VeyTheme::of(this)->palette.line);
}

void DeviceStatusBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Acting on release, and only inside the rect, lets a press that is dragged off the strip
    // cancel the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _defaultTap();
    QWidget::mouseReleaseEvent(event);
}

void DeviceStatusBar::_defaultTap()
{
    // With a desktop peer, the sheet runs as a detached coroutine; otherwise the device management
    // page is pushed.
    if (m_context.store->devices->desktopPeer())
        startDetached(showDeviceManageSheet(m_context, this),
            QStringLiteral("DeviceStatusBar.showDeviceManageSheet"));
    else
        pushPage(m_context, Route::DeviceManage);
}

} // namespace veyra
