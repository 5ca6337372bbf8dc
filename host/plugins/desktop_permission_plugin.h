#pragma once

#include "engine/plugin_registrar.h"
#include "engine/plugins/permission_plugin.h"

namespace veyra::host {

// A desktop program runs with the user's rights: no runtime permission is asked for, each is
// granted.
class DesktopPermissionPlugin final : public engine::PermissionPlugin
{
    Q_OBJECT

public:
    explicit DesktopPermissionPlugin(engine::PluginRegistrar *registrar)
        : engine::PermissionPlugin(registrar->view())
    { }

    QCoro::Task<engine::PermissionStatus> status(QString) override
    {
        co_return engine::PermissionStatus::Granted;
    }
    QCoro::Task<engine::PermissionStatus> request(QString) override
    {
        co_return engine::PermissionStatus::Granted;
    }
};

} // namespace veyra::host
