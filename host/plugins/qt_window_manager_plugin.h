#pragma once

#include "engine/plugin_registrar.h"
#include "engine/plugins/window_manager_plugin.h"

#include <QPointer>

namespace veyra::host {

// Drives the window that holds the engine's view. Close prevention works through the engine's
// first look at the window's events: a held-back close never reaches the host.
class QtWindowManagerPlugin final : public engine::WindowManagerPlugin
{
    Q_OBJECT

public:
    explicit QtWindowManagerPlugin(engine::PluginRegistrar *registrar);

    void setPreventClose(bool prevent) override { m_preventClose = prevent; }
    bool isPreventClose() const override { return m_preventClose; }

    void hide() override;
    void show() override;
    void restore() override;
    void focus() override;
    bool isVisible() const override;
    bool isMinimized() const override;
    void destroy() override;

private:
    QWidget *window() const;
    bool holdBackClose(QEvent *event);

    QPointer<QWidget> m_view;
    bool m_preventClose = false;
    bool m_destroying = false;
};

} // namespace veyra::host
