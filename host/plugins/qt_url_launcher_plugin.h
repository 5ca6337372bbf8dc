/*
 * Declares the URL launcher plugin. launch returns false without opening anything when canLaunch
 * rejects the URL.
 */
#pragma once

#include "engine/plugin_registrar.h"
#include "engine/plugins/url_launcher_plugin.h"

namespace veyra::host {

class QtUrlLauncherPlugin final : public engine::UrlLauncherPlugin
{
    Q_OBJECT

public:
    explicit QtUrlLauncherPlugin(engine::PluginRegistrar *registrar);

    bool canLaunch(const QUrl &url) const override;
    bool launch(const QUrl &url) override;
};

} // namespace veyra::host
