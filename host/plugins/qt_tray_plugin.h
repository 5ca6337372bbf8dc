/*
 * Declares the Qt tray plugin, which holds its tray icon and context menu through unique pointers.
 * The icon is made on first use, and destroy hides both and defers their deletion.
 */
#pragma once

#include "engine/plugin_registrar.h"
#include "engine/plugins/tray_plugin.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;

namespace veyra::host {

class QtTrayPlugin final : public engine::TrayPlugin
{
    Q_OBJECT

public:
    explicit QtTrayPlugin(engine::PluginRegistrar *registrar);
    ~QtTrayPlugin() override;

    void setIcon(const QString &iconPath) override;
    void setToolTip(const QString &toolTip) override;
    void setContextMenu(const QList<engine::TrayMenuItem> &items) override;
    void popUpContextMenu(bool bringAppToFront) override;
    void destroy() override;

private:
    // Makes the icon on the first call, so the icon and tooltip setters may run in either order.
    QSystemTrayIcon *trayIcon();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<QSystemTrayIcon> m_icon;
    // A menu has no parent widget: it is a top-level popup of its own.
    std::unique_ptr<QMenu> m_menu;
};

} // namespace veyra::host
