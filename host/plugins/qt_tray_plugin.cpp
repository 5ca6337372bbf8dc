#include "host/plugins/qt_tray_plugin.h"

#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>

#include <stdexcept>

namespace veyra::host {

namespace {

// Every size the file holds, read in the format its name gives: guessing would open every
// image-format plugin.
QIcon readIcon(const QString &path)
{
    QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    QIcon icon;
    do {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    return icon;
}

} // namespace

QtTrayPlugin::QtTrayPlugin(engine::PluginRegistrar *registrar)
    : engine::TrayPlugin(registrar->view())
{ }

QtTrayPlugin::~QtTrayPlugin() = default;

QSystemTrayIcon *QtTrayPlugin::trayIcon()
{
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>();
        connect(m_icon.get(), &QSystemTrayIcon::activated, this, &QtTrayPlugin::onActivated);
    }
    return m_icon.get();
}

void QtTrayPlugin::setIcon(const QString &iconPath)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        throw std::runtime_error("no system tray is available");
    const QIcon icon = readIcon(iconPath);
    if (icon.availableSizes().isEmpty())
        throw std::runtime_error(
            QStringLiteral("cannot read the tray icon %1").arg(iconPath).toStdString());
    QSystemTrayIcon *tray = trayIcon();
    tray->setIcon(icon);
    tray->show();
}

void QtTrayPlugin::setToolTip(const QString &toolTip)
{
    trayIcon()->setToolTip(toolTip);
}

void QtTrayPlugin::setContextMenu(const QList<engine::TrayMenuItem> &items)
{
    auto menu = std::make_unique<QMenu>();
    for (const engine::TrayMenuItem &item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.label);
        action->setEnabled(item.enabled);
        connect(action, &QAction::triggered, this,
            [this, key = item.key] { Q_EMIT menuItemClicked(key); });
    }
    m_menu = std::move(menu);
}

void QtTrayPlugin::popUpContextMenu(bool bringAppToFront)
{
    if (!m_menu)
        return;
    m_menu->popup(QCursor::pos());
    if (bringAppToFront)
        m_menu->activateWindow();
}

void QtTrayPlugin::destroy()
{
    // The menu's "退出" destroys the tray from inside the menu's own signal: the icon goes from
    // view at once, the objects once that signal has returned.
    if (m_icon) {
        m_icon->hide();
        m_icon.release()->deleteLater();
    }
    if (m_menu) {
        m_menu->hide();
        m_menu.release()->deleteLater();
    }
}

void QtTrayPlugin::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    // The second press of a double click arrives as DoubleClick instead of a second Trigger.
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        Q_EMIT mouseDown();
        break;
    case QSystemTrayIcon::Context:
        Q_EMIT rightMouseDown();
        break;
    default:
        break;
    }
}

} // namespace veyra::host
