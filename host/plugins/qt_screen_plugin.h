/*
 * Declares the Qt screen plugin. Its private watch connects one screen's change signals to
 * displaysChanged.
 */
#pragma once

#include "engine/plugin_registrar.h"
#include "engine/plugins/screen_plugin.h"

class QScreen;

namespace veyra::host {

class QtScreenPlugin final : public engine::ScreenPlugin
{
    Q_OBJECT

public:
    explicit QtScreenPlugin(engine::PluginRegistrar *registrar);

    QList<engine::DisplayInfo> displays() const override;
    engine::DisplayInfo primaryDisplay() const override;
    QPoint cursorPosition() const override;

private:
    void watch(QScreen *screen);
};

} // namespace veyra::host
